#include "manager/seal_bank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "manager/access_password.h"
#include "manager/common/config_file.h"
#include "manager/common/manager_state.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "manager/secret_files.h"
#include "manager/single_manager.h"
#include "platform/base/dos_file.h"
#include "platform/base/file_replacement.h"
#include "platform/base/io_error.h"
#include "platform/base/program_dir.h"
#include "platform/base/secret_buffer.h"
#include "platform/base/settings.h"
#include "platform/toolkit/error_handler.h"
#include "platform/toolkit/screen_session.h"
#include "shared/check_value.h"
#include "shared/deposit_file.h"
#include "vault/key_file.h"
#include "vault/public_key_file.h"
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

void ShowErrorOnStderr(const toolkit::ErrorReport& report) {
  Complain(toolkit::ErrorSummaryLine(report));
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
    problem = "Cannot make " + dir + ": " + toolkit::ErrorCodeText(err);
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

bool AskPasswords(const Terminal& tty, const ConfigRecord& config, std::string& password) {
  std::string typed;
  bool known = false;
  for (int tries = 0; tries < 3 && !known; ++tries) {
    if (!tty.ReadSecret("Current access password: ", typed)) return false;
    known = CheckValue(typed) == config.check_value;
    vault::Wipe(typed);
    if (!known) tty.Say("Wrong password.\n");
  }
  if (!known) return false;
  for (int tries = 0; tries < 3; ++tries) {
    if (!tty.ReadSecret("The vault's new access password (12 to 15 characters): ", password))
      return false;
    if (password.size() < kMinimumVaultPassword || password.size() > kLongestPassword) {
      tty.Say("It must be 12 to 15 characters long.\n");
      vault::Wipe(password);
      continue;
    }
    if (!tty.ReadSecret("The same again: ", typed)) return false;
    const bool same = typed == password;
    vault::Wipe(typed);
    if (same) return true;
    tty.Say("The two differ.\n");
    vault::Wipe(password);
  }
  return false;
}

}  // namespace

int SealBank() {
  toolkit::StartHeadlessScreen();
  toolkit::SetErrorDisplay(ShowErrorOnStderr);
  ManagerState& state = Manager();
  state.directory = ProgramDirectory();
  if (!FirstManagerHere(state.directory)) {
    toolkit::ReportError(214, "File: " + ManagerFile("GTV.DBF") + " is already in use.");
  }
  KeepSecretFilesPrivate();
  if (VaultTableHere()) {
    Complain(ManagerFile("GTV.VLT") + ": the bank is sealed already.");
    return kRefused;
  }
  if (!dos::Exists(ManagerFile("GTV.DBF")) || !dos::Exists(ManagerFile("GTV.CFG"))) {
    Complain("No bank to seal in " + state.directory + ": start gtv once to set it up.");
    return 2;
  }
  if (int err = ReadConfigFile(ManagerFile("GTV.CFG"), state.config)) {
    Complain("Cannot read " + ManagerFile("GTV.CFG") + " (error " + std::to_string(err) + ")");
    return err;
  }
  VaultSession& v = Vault();
  if (VaultDirectory().empty()) {
    Complain("No directory for VAULT.KEY: set GTV_VAULT_DIR (or HOME).");
    return dos::kPathNotFound;
  }
  v.key_path = VaultFile("VAULT.KEY");
  v.table_path = dos::ResolvePath(ManagerFile("GTV.VLT"));
  if (dos::Exists(v.key_path)) {
    Complain(v.key_path +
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
  if (int err = MakeDirectories(VaultDirectory())) {
    vault::Wipe(password);
    Complain("Cannot make " + VaultDirectory() + " (error " + std::to_string(err) + ")");
    return err;
  }

  // What waits in UPW.DAT goes into the table first; the indexes are made
  // sound, so that the sealed images are whole.
  UseDepositTable();
  if (!TryOpenDepositIndexes().empty() || !DepositIndexesAgree()) {
    toolkit::ClearLastError();
    BuildDepositIndexes();
  }
  DepositFile upw;
  long imported = 0;
  if (upw.Open(ManagerFile("UPW.DAT"), DepositLockWaitMs()) == 0) {
    ImportResult result = AppendWaitingDeposits(upw);
    if (result.failure != ImportResult::Failure::kNone) {
      vault::Wipe(password);
      dbf::CloseAll();
      Complain("UPW.DAT could not be imported first (error " + std::to_string(result.error) +
               "): nothing was sealed.");
      return result.error != 0 ? result.error : kRefused;
    }
    imported = result.added;
  }
  dbf::CloseAll();

  std::vector<vault::TableImage> images;
  for (const char* name : kSealedNames) {
    vault::TableImage image;
    image.name = name;
    if (int err = ReadImage(ManagerFile(name), image.bytes)) {
      vault::Wipe(password);
      Complain("Cannot read " + ManagerFile(name) + " (error " + std::to_string(err) +
               "): nothing was sealed.");
      return err;
    }
    images.push_back(std::move(image));
  }
  tty.Say("Sealing the bank (Argon2id takes a moment)...\n");
  vault::MakeVaultSecrets(v.secrets);
  const bool wrapped = vault::WrapWithPassword(password, vault::kKdfDefault, v.wrap);
  vault::Wipe(password);
  if (!wrapped) {
    Complain("No memory for Argon2id: nothing was sealed.");
    return 203;
  }
  v.secrets.generation = 1;
  std::vector<uint8_t> key = vault::SealKeyFile(v.secrets, v.wrap);
  if (int err = dos::ReplaceFile(v.key_path, "VAULT.$KY", key.data(), key.size(),
                                 dos::Access::kOwnerOnly)) {
    Complain("Cannot write " + v.key_path + " (error " + std::to_string(err) +
             "): nothing was sealed.");
    return err;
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
  std::vector<vault::TableImage> back;
  if (err == 0) {
    dos::File reread;
    std::vector<uint8_t> bytes(table.size() + 1);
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
    Complain("GTV.VLT could not be written and read back (error " + std::to_string(err) +
             "): nothing was sealed, the bank is as it was.");
    return err;
  }
  RemovePlainFiles();
  std::string problem;
  tty.Say(std::to_string(imported) + " waiting deposit(s) imported first; " +
          "the bank is sealed into " + v.table_path + ", its key in " + v.key_path + ".\n");
  if (WritePublicKey(problem) != 0) {
    tty.Say(problem +
            ": install the public key for the door yourself (gtv writes it at its "
            "next start when it can); until then the door keeps no deposit.\n");
  }
  tty.Say(
      "Old backups still hold the scrambled bank: callers should change their BBS passwords.\n"
      "A lost access password loses the deposits: nothing else opens the vault.\n");
  toolkit::StopScreen();
  return 0;
}

void FinishSealing() {
  bool plain_left = false;
  for (const char* name : {"GTV.DBF", "PNAME.IND", "PMAID.IND", "GTV.CFG"}) {
    if (dos::Exists(ManagerFile(name))) plain_left = true;
  }
  if (plain_left) RemovePlainFiles();
  struct stat st;
  if (lstat(settings::VaultPublicKeyPath().c_str(), &st) != 0) {
    std::string problem;
    WritePublicKey(problem);
  }
}
