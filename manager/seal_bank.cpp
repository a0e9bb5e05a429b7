#include "manager/seal_bank.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "manager/access_password.h"
#include "manager/bank_start.h"
#include "manager/common/config_file.h"
#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "manager/deposits/sealed_import.h"
#include "platform/base/dos_file.h"
#include "platform/base/error_handler.h"
#include "platform/base/file_calls.h"
#include "platform/base/file_replacement.h"
#include "platform/base/io_error.h"
#include "platform/base/secret_buffer.h"
#include "platform/base/secret_memory.h"
#include "platform/base/settings.h"
#include "platform/toolkit/screen_session.h"
#include "shared/check_value.h"
#include "shared/deposit_file.h"
#include "vault/key_file.h"
#include "vault/public_key_file.h"
#include "vault/recovery_key.h"
#include "vault/sealed_table.h"
#include "vault/secret.h"

namespace {

constexpr size_t kMinimumVaultPassword = 12;
// The manager's password field is 15 characters wide.
constexpr size_t kLongestPassword = 15;
constexpr int kRefused = 1;

void Complain(const std::string& line) {
  std::fprintf(stderr, "gtv: %s\n", line.c_str());
  std::fflush(stderr);
}

void ShowErrorOnStderr(const errors::ErrorReport& report) {
  Complain(errors::ErrorSummaryLine(report));
}

// The sysop's terminal, its echo off while a password is typed.
class Terminal {
 public:
  Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void Say(const std::string& text) const {
    if (::write(fd_, text.data(), text.size()) < 0) return;
  }
  // One line typed without echo, trailing blanks removed; false at its end.
  bool ReadSecret(const std::string& prompt, std::string& line) const {
    line.clear();
    Say(prompt);
    termios saved;
    const bool have = tcgetattr(fd_, &saved) == 0;
    if (have) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      quiet.c_lflag |= ECHONL;
      tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
    char c;
    bool ended = false;
    for (;;) {
      ssize_t n = ::read(fd_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended = true;
        break;
      }
      if (c == '\n' || c == '\r') break;
      line.push_back(c);
    }
    if (have) tcsetattr(fd_, TCSAFLUSH, &saved);
    if (!have) Say("\n");
    while (!line.empty() && line.back() == ' ') line.pop_back();
    c = 0;
    return !ended;
  }

 private:
  int fd_;
};

// A file of the plain bank read whole into memory kept out of dumps.
int ReadImage(const std::string& path, dos::SecretBuffer& image) {
  dos::File file;
  if (int err = file.Open(path, dos::OpenMode::kRead)) return err;
  const long long size = file.Size();
  if (size < 0) return static_cast<int>(-size);
  image.assign(static_cast<size_t>(size), 0);
  return file.ReadExact(image.data(), image.size());
}

// Each missing directory of `dir` made, for its owner only.
int MakeDirectories(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return dos::ErrorFromErrno(errno);
  }
  return 0;
}

// The public key where the door looks for it, readable by all, writable by
// its owner alone.
int WritePublicKey(std::string& problem) {
  const std::string path = settings::VaultPublicKeyPath();
  const std::vector<uint8_t> bytes =
      vault::EncodePublicKeyFile(vault::PublicKeyOf(Vault().secrets.secret_key));
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  struct stat st;
  if (!dir.empty() && stat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0755) != 0) {
    const int err = dos::ErrorFromErrno(errno);
    problem = "Cannot make " + dir + ": " + errors::ErrorCodeText(err);
    return err;
  }
  if (int err = dos::ReplaceFile(path, "VAULT.$PB", bytes.data(), bytes.size(),
                                 dos::Access::kReadOnlyForOthers)) {
    problem = "Cannot write " + path;
    return err;
  }
  return 0;
}

// The plain bank's files, once GTV.VLT holds them.
void RemovePlainFiles() {
  for (const char* name : {"GTV.DBF", "PNAME.IND", "PMAID.IND", "GTV.CFG"}) {
    dos::Remove(ManagerFile(name));
  }
  dos::SyncDirectoryOf(ManagerFile("GTV.VLT"));
}

// The vault's new password, 12 to 15 characters, typed twice.
bool AskNewVaultPassword(const Terminal& tty, std::string& password) {
  std::string typed;
  for (int tries = 0; tries < 3; ++tries) {
    if (!tty.ReadSecret("The vault's new access password (12 to 15 characters): ", password))
      return false;
    if (password.size() < kMinimumVaultPassword || password.size() > kLongestPassword) {
      tty.Say("It must be 12 to 15 characters long.\n");
      secret::Wipe(password);
      continue;
    }
    if (!tty.ReadSecret("The same again: ", typed)) return false;
    const bool same = typed == password;
    secret::Wipe(typed);
    if (same) return true;
    tty.Say("The two differ.\n");
    secret::Wipe(password);
  }
  return false;
}

bool AskPasswords(const Terminal& tty, const ConfigRecord& config, std::string& password) {
  std::string typed;
  bool known = false;
  for (int tries = 0; tries < 3 && !known; ++tries) {
    if (!tty.ReadSecret("Current access password: ", typed)) return false;
    known = CheckValue(typed) == config.check_value;
    secret::Wipe(typed);
    if (!known) tty.Say("Wrong password.\n");
  }
  return known && AskNewVaultPassword(tty, password);
}

// The checks and the terminal of both ways; false (and said) when refused.
bool StartBankChange(bool sealed_wanted) {
  toolkit::StartHeadlessScreen();
  errors::SetErrorDisplay(ShowErrorOnStderr);
  ClaimBankDirectory();
  ManagerState& state = Manager();
  if (VaultDirectory().empty()) {
    Complain("No directory for VAULT.KEY: set GTV_VAULT_DIR (or HOME).");
    return false;
  }
  if (VaultTableHere() != sealed_wanted) {
    Complain(sealed_wanted ? "The bank in " + state.directory + " is not sealed."
                           : ManagerFile("GTV.VLT") + ": the bank is sealed already.");
    return false;
  }
  return true;
}

SealOutcome Refuse(int error, std::string problem) {
  SealOutcome outcome;
  outcome.error = error;
  outcome.problem = std::move(problem);
  return outcome;
}

// VAULT.KEY read, then opened by the access password typed on the terminal,
// three tries as at the manager's start: 0 once it is open, else the exit
// code (the reason told already; `asks` says what needs the terminal).
int UnlockOnTerminal(Terminal& tty, const std::string& asks) {
  std::vector<uint8_t> key_file;
  std::string typed, problem;
  if (int err = ReadVaultKeyFile(key_file, problem)) {
    Complain(problem + " (error " + std::to_string(err) + ")");
    return err;
  }
  if (!tty.ok()) {
    Complain(asks + " on the terminal: there is none.");
    return kRefused;
  }
  for (int tries = 0; tries < 3; ++tries) {
    if (!tty.ReadSecret("The vault's access password: ", typed)) break;
    const UnlockOutcome outcome = UnlockVault(key_file, typed, problem);
    secret::Wipe(typed);
    if (outcome == UnlockOutcome::kRefused) {
      Complain(problem);
      return dos::kAccessDenied;
    }
    if (outcome == UnlockOutcome::kOpened) return 0;
    tty.Say("Wrong password.\n");
  }
  Complain("Incorrect Password, Access Denied!");
  return kRefused;
}

}  // namespace

SealOutcome SealBankNow(const std::string& password, const vault::KdfParams& params) {
  ManagerState& state = Manager();
  VaultSession& v = Vault();
  v.key_path = VaultFile("VAULT.KEY");
  v.table_path = dos::ResolvePath(ManagerFile("GTV.VLT"));
  if (int err = MakeDirectories(VaultDirectory()))
    return Refuse(err, "Cannot make " + VaultDirectory());

  // What waits in UPW.DAT goes into the table first; the indexes are made
  // sound, so that the sealed images are whole.
  UseDepositTable();
  if (!TryOpenDepositIndexes().empty() || !DepositIndexesAgree()) {
    errors::ClearLastError();
    BuildDepositIndexes();
  }
  DepositFile upw;
  long imported = 0;
  if (upw.Open(ManagerFile("UPW.DAT"), DepositLockWaitMs()) == 0) {
    ImportResult result = AppendWaitingDeposits(upw);
    if (result.failure != ImportResult::Failure::kNone) {
      dbf::CloseAll();
      return Refuse(result.error != 0 ? result.error : kRefused,
                    "UPW.DAT could not be imported first");
    }
    imported = result.added;
  }
  dbf::CloseAll();

  std::vector<vault::TableImage> images;
  for (const char* name : kSealedNames) {
    vault::TableImage image;
    image.name = name;
    if (int err = ReadImage(ManagerFile(name), image.bytes))
      return Refuse(err, "Cannot read " + ManagerFile(name));
    images.push_back(std::move(image));
  }
  vault::MakeVaultSecrets(v.secrets);
  if (!vault::WrapWithPassword(password, params, v.wrap))
    return Refuse(203, "No memory for Argon2id");
  v.secrets.generation = 1;
  // The second copy, under the recovery key; the key itself is only shown.
  vault::Secret recovery(vault::kRecoveryKeySize);
  randombytes_buf(recovery.data(), recovery.size());
  vault::KeyWrap recovery_wrap;
  vault::WrapWithRecoveryKey(recovery, recovery_wrap);
  std::memcpy(v.secrets.recovery_seal.data(), recovery_wrap.key.data(), 32);
  std::vector<uint8_t> key = vault::SealKeyFile(v.secrets, v.wrap);
  if (int err = dos::ReplaceFile(v.key_path, "VAULT.$KY", key.data(), key.size(),
                                 dos::Access::kOwnerOnly))
    return Refuse(err, "Cannot write " + v.key_path);
  std::vector<uint8_t> copy = vault::SealKeyFile(v.secrets, recovery_wrap);
  if (int err = dos::ReplaceFile(VaultFile("VAULT.REC"), "VAULT.$RC", copy.data(), copy.size(),
                                 dos::Access::kOwnerOnly)) {
    dos::Remove(v.key_path);
    return Refuse(err, "Cannot write " + VaultFile("VAULT.REC"));
  }
  std::vector<vault::TableImageView> views;
  for (const vault::TableImage& image : images)
    views.push_back({image.name, image.bytes.data(), image.bytes.size()});
  const std::vector<uint8_t> table =
      vault::SealTable(views, v.secrets.table_key, v.secrets.key_id, v.secrets.generation);

  // Written whole under its temporary name, read back and compared, then
  // renamed: the commit point.
  dos::FileReplacement sealed;
  int err = sealed.Create(v.table_path, "GTV.$VL", dos::Access::kOwnerOnly);
  if (err == 0) err = sealed.file().WriteAll(table.data(), table.size());
  if (err == 0) err = sealed.Finish();
  if (err == 0) {
    dos::File reread;
    std::vector<uint8_t> bytes(table.size() + 1);
    std::vector<vault::TableImage> back;
    err = reread.Open(sealed.temp_path(), dos::OpenMode::kRead);
    long long n = err == 0 ? reread.ReadSome(bytes.data(), bytes.size()) : 0;
    if (err == 0 && n >= 0) bytes.resize(static_cast<size_t>(n));
    vault::SealedTableHeader h =
        vault::OpenSealedTable(bytes, v.secrets.table_key, v.secrets.key_id, back);
    bool same =
        err == 0 && h.status == vault::SealedTableStatus::kOpened && back.size() == images.size();
    for (size_t i = 0; same && i < images.size(); ++i)
      same = back[i].name == images[i].name && back[i].bytes == images[i].bytes;
    if (!same && err == 0) err = dos::kDiskReadError;
  }
  if (err == 0) err = sealed.Install();
  if (err != 0) {
    sealed.Discard();
    dos::Remove(v.key_path);
    dos::Remove(VaultFile("VAULT.REC"));
    return Refuse(err, "GTV.VLT could not be written and read back");
  }
  RemovePlainFiles();
  state.config = ConfigRecord{};
  SealOutcome outcome;
  outcome.imported = imported;
  outcome.recovery_key = vault::RecoveryKeyText(recovery);
  return outcome;
}

SealOutcome UnsealBankNow(const std::string& plain_password) {
  VaultSession& v = Vault();
  // The door must stop sealing first: with VAULT.PUB gone it keeps no
  // deposit until the plain bank is back, so none is sealed after the
  // import below and left behind.
  const std::string pub = settings::VaultPublicKeyPath();
  if (dos::UnlinkCall(pub) != 0 && errno != ENOENT) {
    return Refuse(dos::ErrorFromErrno(errno),
                  "Cannot remove " + pub + " (remove it as its owner, then run again)");
  }
  VaultTableOpen opened = OpenVaultTable();
  if (opened.error != 0) return Refuse(opened.error, opened.problem);
  if (opened.rollback) {
    return Refuse(dos::kAccessDenied, "GTV.VLT is older than VAULT.KEY (generation " +
                                          std::to_string(opened.found) + ", not " +
                                          std::to_string(opened.expected) +
                                          "): a restored or rolled-back copy; nothing was changed");
  }
  ServeVaultTable();
  OpenDepositTable();
  SealedImportResult waiting = AppendSealedDeposits(DepositLockWaitMs());
  dbf::CloseAll();
  if (waiting.error != 0) {
    dos::StopServingFromMemory();
    return Refuse(waiting.error, waiting.problem);
  }
  // The images as the table code left them, then the plain files beside
  // GTV.VLT; GTV.VLT's removal is the commit point.
  std::vector<std::pair<std::string, dos::SecretBuffer>> plain;
  for (const char* name : kSealedNames) {
    const dos::SecretBuffer* image = dos::ServedImage(name);
    plain.push_back({name, image != nullptr ? *image : dos::SecretBuffer()});
  }
  dos::StopServingFromMemory();
  v.open = false;
  Manager().sealed = false;
  const char* temps[] = {"GTV.$DB", "PNAME.$IX", "PMAID.$IX"};
  for (size_t i = 0; i < plain.size(); ++i) {
    if (int err = dos::ReplaceFile(ManagerFile(plain[i].first), temps[i], plain[i].second.data(),
                                   plain[i].second.size(), dos::Access::kPrivate))
      return Refuse(err, "Cannot write " + ManagerFile(plain[i].first));
  }
  ConfigRecord config;
  config.check_value = CheckValue(plain_password);
  const auto record = EncodeConfigRecord(config);
  if (int err = dos::ReplaceFile(ManagerFile("GTV.CFG"), "GTV.CFG.TMP", record.data(),
                                 record.size(), dos::Access::kPrivate))
    return Refuse(err, "Cannot write " + ManagerFile("GTV.CFG"));
  if (int err = dos::Remove(v.table_path)) return Refuse(err, "Cannot remove " + v.table_path);
  dos::SyncDirectoryOf(v.table_path);
  dos::Remove(v.key_path);  // they open nothing any more
  dos::Remove(VaultFile("VAULT.REC"));
  dos::SyncDirectoryOf(v.key_path);
  SealOutcome outcome;
  outcome.imported = waiting.added;
  return outcome;
}

SealOutcome RotateVaultKeyNow() {
  VaultSession& v = Vault();
  if (v.secrets.has_retired) {
    return Refuse(kRefused,
                  "The key an earlier rotation retired is still kept for waiting deposits: "
                  "run an Append in the manager first");
  }
  VaultTableOpen opened = OpenVaultTable();
  if (opened.error != 0) return Refuse(opened.error, opened.problem);
  if (opened.rollback) {
    return Refuse(dos::kAccessDenied, "GTV.VLT is older than VAULT.KEY: nothing was changed");
  }
  ServeVaultTable();
  vault::VaultSecrets fresh;
  vault::MakeVaultSecrets(fresh);
  std::memcpy(v.secrets.retired_key.data(), v.secrets.secret_key.data(), 32);
  std::memcpy(v.secrets.retired_table_key.data(), v.secrets.table_key.data(), 32);
  v.secrets.retired_id = v.secrets.key_id;
  v.secrets.has_retired = true;
  std::memcpy(v.secrets.secret_key.data(), fresh.secret_key.data(), 32);
  std::memcpy(v.secrets.table_key.data(), fresh.table_key.data(), 32);
  v.secrets.key_id = fresh.key_id;
  // Both keys in VAULT.KEY before GTV.VLT changes key; its generation as
  // it was, so that the GTV.VLT still on disk is no rollback.
  std::vector<uint8_t> key = vault::SealKeyFile(v.secrets, v.wrap);
  int err =
      dos::ReplaceFile(v.key_path, "VAULT.$KY", key.data(), key.size(), dos::Access::kOwnerOnly);
  if (err == 0) err = v.Persist();
  dos::StopServingFromMemory();
  v.open = false;
  Manager().sealed = false;
  if (err != 0) return Refuse(err, "Cannot write the vault's new key");
  std::vector<uint8_t> copy;
  {
    dos::File file;
    if (file.Open(VaultFile("VAULT.REC"), dos::OpenMode::kRead) == 0) {
      copy.resize(static_cast<size_t>(std::max(0LL, file.Size())));
      if (file.ReadExact(copy.data(), copy.size()) != 0) copy.clear();
    }
  }
  vault::KeyWrap recovery;
  if (vault::RecoveryWrapOf(v.secrets, copy, recovery)) {
    std::vector<uint8_t> sealed = vault::SealKeyFile(v.secrets, recovery);
    if (int e = dos::ReplaceFile(VaultFile("VAULT.REC"), "VAULT.$RC", sealed.data(), sealed.size(),
                                 dos::Access::kOwnerOnly))
      return Refuse(e, "Cannot write " + VaultFile("VAULT.REC"));
  }
  return SealOutcome{};
}

int RotateVaultKey() {
  if (!StartBankChange(true)) return kRefused;
  Terminal tty;
  if (int err = UnlockOnTerminal(tty, "gtv --rotate-vault-key asks for the password")) return err;
  SealOutcome done = RotateVaultKeyNow();
  if (done.error != 0) {
    Complain(done.problem + " (error " + std::to_string(done.error) + ")");
    return done.error;
  }
  std::string problem;
  if (WritePublicKey(problem) != 0) {
    tty.Say(problem +
            ": install the new public key for the door yourself; until then the door "
            "seals to the old one, which VAULT.KEY keeps.\n");
  }
  tty.Say(
      "The vault has a new key pair and table key; the old key is kept until no waiting "
      "deposit needs it.\n");
  toolkit::StopScreen();
  return 0;
}

int SealBank() {
  if (!StartBankChange(false)) return kRefused;
  ManagerState& state = Manager();
  if (!dos::Exists(ManagerFile("GTV.DBF")) || !dos::Exists(ManagerFile("GTV.CFG"))) {
    Complain("No bank to seal in " + state.directory + ": start gtv once to set it up.");
    return 2;
  }
  if (int err = ReadConfigFile(ManagerFile("GTV.CFG"), state.config)) {
    Complain("Cannot read " + ManagerFile("GTV.CFG") + " (error " + std::to_string(err) + ")");
    return err;
  }
  if (std::string open_dir = KeyDirectoryProblem(); !open_dir.empty()) {
    Complain(open_dir + ": nothing was sealed.");
    return kRefused;
  }
  if (dos::Exists(VaultFile("VAULT.KEY"))) {
    Complain(VaultFile("VAULT.KEY") +
             " exists: the key of another vault, or of a --seal-bank cut short. Move it away "
             "(it opens nothing of this bank) and run gtv --seal-bank again.");
    return kRefused;
  }
  char real_key_dir[4096], real_home[4096];
  if (realpath(VaultDirectory().c_str(), real_key_dir) != nullptr &&
      realpath(state.directory.c_str(), real_home) != nullptr &&
      std::string(real_key_dir) == std::string(real_home)) {
    Complain("GTV_VAULT_DIR is the program directory: VAULT.KEY must be kept in the sysop's own.");
    return kRefused;
  }
  Terminal tty;
  if (!tty.ok()) {
    Complain("gtv --seal-bank asks for passwords on the terminal: there is none.");
    return kRefused;
  }
  std::string password;
  if (!AskPasswords(tty, state.config, password)) {
    Complain("Incorrect Password, Access Denied!");
    return kRefused;
  }
  tty.Say("Sealing the bank (Argon2id takes a moment)...\n");
  SealOutcome done = SealBankNow(password, vault::kKdfDefault);
  secret::Wipe(password);
  if (done.error != 0) {
    Complain(done.problem + " (error " + std::to_string(done.error) +
             "): nothing was sealed, the bank is as it was.");
    return done.error;
  }
  tty.Say(std::to_string(done.imported) + " waiting deposit(s) imported first; " +
          "the bank is sealed into " + Vault().table_path + ", its key in " + Vault().key_path +
          ".\n");
  std::string problem;
  if (WritePublicKey(problem) != 0) {
    tty.Say(problem +
            ": install the public key for the door yourself (gtv writes it at its "
            "next start when it can); until then the door keeps no deposit.\n");
  }
  tty.Say("\nThe recovery key, shown this once and written nowhere:\n\n    " + done.recovery_key +
          "\n\nKeep it on paper, away from this machine: with it, gtv --recover-vault sets a "
          "new access password when this one is lost. Without either, the deposits are gone.\n");
  secret::Wipe(done.recovery_key);
  tty.Say(
      "Old backups still hold the scrambled bank: callers should change their BBS "
      "passwords.\n");
  toolkit::StopScreen();
  return 0;
}

int RecoverVault() {
  if (!StartBankChange(true)) return kRefused;
  VaultSession& v = Vault();
  v.key_path = VaultFile("VAULT.KEY");
  v.table_path = dos::ResolvePath(ManagerFile("GTV.VLT"));
  std::vector<uint8_t> copy;
  {
    dos::File file;
    int err = file.Open(VaultFile("VAULT.REC"), dos::OpenMode::kRead);
    const long long size = err == 0 ? file.Size() : 0;
    if (err == 0 && size >= 0 && size < 4096) {
      copy.resize(static_cast<size_t>(size));
      err = file.ReadExact(copy.data(), copy.size());
    }
    if (err != 0) {
      Complain("Cannot read " + VaultFile("VAULT.REC") + ", the recovery copy (error " +
               std::to_string(err) + ")");
      return err;
    }
  }
  Terminal tty;
  if (!tty.ok()) {
    Complain("gtv --recover-vault asks on the terminal: there is none.");
    return kRefused;
  }
  vault::Secret recovery(vault::kRecoveryKeySize);
  bool opened = false;
  std::string typed;
  for (int tries = 0; tries < 3 && !opened; ++tries) {
    if (!tty.ReadSecret("The recovery key (13 groups): ", typed)) break;
    vault::RecoveryKeyRead read = vault::ReadRecoveryKey(typed, recovery);
    secret::Wipe(typed);
    if (!read.ok) {
      tty.Say(read.problem + "\n");
      continue;
    }
    vault::KeyFileResult r = vault::OpenKeyFileWithRecoveryKey(copy, recovery, v.secrets, v.wrap);
    if (r.status == vault::KeyFileStatus::kOpened) {
      opened = true;
    } else {
      tty.Say(r.problem + "\n");
    }
  }
  if (!opened) {
    Complain("The vault was not recovered.");
    return kRefused;
  }
  // The recovery copy's generation is the vault's first; the table's own
  // is taken, so that the next start sees no rollback.
  VaultTableSummary summary = SummarizeVaultTable();
  if (summary.error == 0 && summary.generation > v.secrets.generation)
    v.secrets.generation = summary.generation;
  std::string password;
  if (!AskNewVaultPassword(tty, password)) {
    Complain("No new access password: nothing was changed.");
    return kRefused;
  }
  vault::KeyWrap wrap;
  const bool wrapped = vault::WrapWithPassword(password, vault::kKdfDefault, wrap);
  secret::Wipe(password);
  if (!wrapped) {
    Complain("No memory for Argon2id: nothing was changed.");
    return 203;
  }
  std::vector<uint8_t> key = vault::SealKeyFile(v.secrets, wrap);
  if (int err = dos::ReplaceFile(v.key_path, "VAULT.$KY", key.data(), key.size(),
                                 dos::Access::kOwnerOnly)) {
    Complain("Cannot write " + v.key_path + " (error " + std::to_string(err) + ")");
    return err;
  }
  tty.Say("VAULT.KEY is sealed under the new access password.\n");
  toolkit::StopScreen();
  return 0;
}

int UnsealBank() {
  if (!StartBankChange(true)) return kRefused;
  Terminal tty;
  if (int err = UnlockOnTerminal(tty, "gtv --unseal-bank asks for passwords")) return err;
  std::string plain, typed;
  bool chosen = false;
  for (int tries = 0; tries < 3 && !chosen; ++tries) {
    if (!tty.ReadSecret("The plain bank's access password (at least 5 characters): ", plain)) break;
    if (plain.size() < 5) {
      tty.Say("Too short.\n");
      continue;
    }
    if (!tty.ReadSecret("The same again: ", typed)) break;
    chosen = typed == plain;
    secret::Wipe(typed);
    if (!chosen) tty.Say("The two differ.\n");
  }
  if (!chosen) {
    secret::Wipe(plain);
    Complain("No new access password: the bank stays sealed.");
    return kRefused;
  }
  SealOutcome done = UnsealBankNow(plain);
  secret::Wipe(plain);
  if (done.error != 0) {
    Complain(done.problem + " (error " + std::to_string(done.error) + "): the bank stays sealed.");
    return done.error;
  }
  tty.Say(std::to_string(done.imported) +
          " waiting sealed deposit(s) imported first; the bank is plain again: GTV.DBF, its "
          "index files and GTV.CFG in " +
          Manager().directory +
          ". The scrambling protects the deposits no more than it did before the vault.\n");
  toolkit::StopScreen();
  return 0;
}

void FinishSealing() {
  bool plain_left = false;
  for (const char* name : {"GTV.DBF", "PNAME.IND", "PMAID.IND", "GTV.CFG"}) {
    if (dos::Exists(ManagerFile(name))) plain_left = true;
  }
  // A cut --seal-bank leaves the very GTV.DBF it sealed; any other plain
  // table beside GTV.VLT (a vault backup restored over a bank unsealed
  // since, say) holds deposits the vault may lack: it is never removed.
  if (dos::Exists(ManagerFile("GTV.DBF"))) {
    dos::SecretBuffer plain;
    if (ReadImage(ManagerFile("GTV.DBF"), plain) != 0 || !OpenedImageIs("GTV.DBF", plain)) {
      EndOnFileError(dos::kAccessDenied,
                     "GTV.VLT and a plain " + ManagerFile("GTV.DBF") +
                         " that is not the table it sealed are both in the bank's directory (a "
                         "restored backup?); nothing was removed: move away the one not wanted");
    }
  }
  if (plain_left) RemovePlainFiles();
  struct stat st;
  if (lstat(settings::VaultPublicKeyPath().c_str(), &st) != 0) {
    std::string problem;
    WritePublicKey(problem);
  }
}
