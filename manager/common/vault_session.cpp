/*
 * Carries the sealed bank from disk into memory and back. ReadVaultKeyFile sets the session's
 * paths, so it runs before UnlockVault, which obtains the keys, and OpenVaultTable, which parks
 * the opened images. ServeVaultTable then hands those images to the file layer. From there each
 * Persist seals the served images under the next generation, through the one shared VaultSession.
 */
#include "manager/common/vault_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "manager/common/manager_state.h"
#include "platform/base/dos_file.h"
#include "platform/base/file_replacement.h"
#include "platform/base/io_error.h"
#include "platform/base/settings.h"
#include "vault/sealed_table.h"

namespace {

// The images opened from GTV.VLT, until they are served.
std::vector<vault::TableImage>& OpenedImages() {
  static std::vector<vault::TableImage> images;
  return images;
}

// The whole of a file that must be an ordinary one of this user with no
// second name; 0 or the DOS error number.
int ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
  int fd = dos::OpenExisting(dos::ResolvePath(path), O_RDONLY, true);
  if (fd < 0) return dos::ErrorFromErrno(errno);
  struct stat st;
  int err = fstat(fd, &st) != 0 ? dos::ErrorFromErrno(errno) : 0;
  if (err == 0) bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (err == 0 && done < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    // An interrupted read is tried again at the same offset, as done has not moved.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = dos::ErrorFromErrno(errno);
    // The size was taken once, before the loop. A file that has shrunk since then gives 0 bytes
    // here and ends as an error, not as a short file taken for whole.
    if (n == 0) err = dos::kDiskReadError;
    if (n > 0) done += static_cast<size_t>(n);
  }
  ::close(fd);
  return err;
}

}  // namespace

VaultSession& Vault() {
  static VaultSession session;
  return session;
}

bool VaultTableHere() { return dos::Exists(ManagerFile("GTV.VLT")); }

std::string VaultDirectory() { return settings::VaultDirectory(); }

std::string KeyDirectoryProblem() {
  struct stat st;
  // A directory that stat cannot reach brings no complaint here; ReadVaultKeyFile goes on to read
  // the key and reports what that gives.
  if (stat(VaultDirectory().c_str(), &st) != 0) return "";
  // With the sticky bit set, only the owner of a file, the owner of the directory or root may
  // rename or remove an entry. So mode 0777 is refused, while 1777 and 0755 pass.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
    return VaultDirectory() + " is writable by group or others: VAULT.KEY could be swapped there";
  return "";
}

std::string MissingVaultTable() {
  // A GTV.DBF here means a plain bank, so a key file alone is then no sign of a lost table.
  if (VaultTableHere() || dos::Exists(ManagerFile("GTV.DBF")) || VaultDirectory().empty() ||
      !dos::Exists(VaultFile("VAULT.KEY")))
    return "";
  return ManagerFile("GTV.VLT") + " is missing, and " + VaultFile("VAULT.KEY") +
         " says this bank is sealed: put GTV.VLT back from a backup (or move VAULT.KEY away "
         "to start a new bank); nothing was created";
}

std::string VaultFile(const std::string& name) { return VaultDirectory() + name; }

int PersistImages(const std::vector<vault::TableImageView>& images) {
  VaultSession& v = Vault();
  // The session keeps its old generation until the table is replaced, so a retry after a failure
  // there seals under the same number.
  const uint64_t next = v.secrets.generation + 1;
  std::vector<uint8_t> table =
      vault::SealTable(images, v.secrets.table_key, v.secrets.key_id, next);
  if (int err = dos::ReplaceFile(v.table_path, "GTV.$VL", table.data(), table.size(),
                                 dos::Access::kOwnerOnly))
    return err;
  // GTV.VLT is now the newer file. Starting from 7, a failure below leaves the table at 8 and the
  // key file at 7, which OpenVaultTable accepts; the opposite order would look like a rollback.
  v.secrets.generation = next;
  std::vector<uint8_t> key = vault::SealKeyFile(v.secrets, v.wrap);
  return dos::ReplaceFile(v.key_path, "VAULT.$KY", key.data(), key.size(), dos::Access::kOwnerOnly);
}

int VaultSession::Persist() {
  std::vector<vault::TableImageView> views;
  for (const char* name : kSealedNames) {
    // A name without a served image is left out of the seal.
    if (const dos::SecretBuffer* image = dos::ServedImage(name))
      views.push_back({name, image->data(), image->size()});
  }
  return PersistImages(views);
}

int ReadVaultKeyFile(std::vector<uint8_t>& file, std::string& problem) {
  VaultSession& v = Vault();
  v.table_path = dos::ResolvePath(ManagerFile("GTV.VLT"));
  if (VaultDirectory().empty()) {
    problem = "No directory for VAULT.KEY: set GTV_VAULT_DIR (or HOME).";
    return dos::kPathNotFound;
  }
  v.key_path = VaultFile("VAULT.KEY");
  // The directory is judged first, since the mode of VAULT.KEY itself says nothing about who may
  // rename it.
  if (std::string open_dir = KeyDirectoryProblem(); !open_dir.empty()) {
    problem = open_dir;
    return dos::kAccessDenied;
  }
  if (int err = ReadWhole(v.key_path, file)) {
    problem = "Cannot read " + v.key_path + ", the vault's key";
    return err;
  }
  struct stat st;
  if (stat(v.key_path.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    problem = v.key_path + " is writable by group or others: refused";
    return dos::kAccessDenied;
  }
  // This check needs no password, so a damaged key file is refused with its own reason and not
  // taken for a wrong password. UnlockVault applies the same floor again.
  vault::KeyFileResult check = vault::CheckPasswordKeyFile(file, vault::kKdfFloor);
  if (check.status != vault::KeyFileStatus::kOpened) {
    problem = v.key_path + ": " + check.problem;
    return dos::kAccessDenied;
  }
  return 0;
}

UnlockOutcome UnlockVault(const std::vector<uint8_t>& key_file, std::string_view password,
                          std::string& problem) {
  VaultSession& v = Vault();
  vault::KeyFileResult r =
      vault::OpenKeyFileWithPassword(key_file, password, vault::kKdfFloor, v.secrets, v.wrap);
  if (r.status == vault::KeyFileStatus::kOpened) return UnlockOutcome::kOpened;
  // A wrong password leaves `problem` as it was; a refusal fills it.
  if (r.status == vault::KeyFileStatus::kWrongKey) return UnlockOutcome::kWrongPassword;
  problem = v.key_path + ": " + r.problem;
  return UnlockOutcome::kRefused;
}

VaultTableOpen OpenVaultTable() {
  VaultSession& v = Vault();
  VaultTableOpen result;
  std::vector<uint8_t> file;
  if (int err = ReadWhole(v.table_path, file)) {
    result.error = err;
    result.problem = "Cannot read " + v.table_path;
    return result;
  }
  // A GTV.VLT still sealed under the key a rotation retired (the rotation
  // cut before it resealed the table) opens with the retired table key.
  const bool retired =
      v.secrets.has_retired && vault::ReadSealedTableHeader(file).key_id == v.secrets.retired_id;
  // The key id read from the header only chooses between two keys the session already holds;
  // whether the table opens is left to OpenSealedTable.
  vault::SealedTableHeader header =
      vault::OpenSealedTable(file, retired ? v.secrets.retired_table_key : v.secrets.table_key,
                             retired ? v.secrets.retired_id : v.secrets.key_id, OpenedImages());
  if (header.status != vault::SealedTableStatus::kOpened) {
    result.error = dos::kAccessDenied;
    result.problem = header.problem + ": refused, nothing was changed";
    return result;
  }
  result.found = header.generation;
  // Taken before the session's generation may be raised below, so the caller sees the number the
  // key file gave.
  result.expected = v.secrets.generation;
  // Table 7 against key file 8 is a rollback, reported with error still 0 and the images parked.
  // Table 8 against 7 is what a persist cut between its two writes leaves, and is not flagged.
  result.rollback = header.generation < v.secrets.generation;
  // The next seal goes past both: a table taken back knowingly is written
  // as the newest.
  if (header.generation > v.secrets.generation) v.secrets.generation = header.generation;
  return result;
}

VaultTableSummary SummarizeVaultTable() {
  VaultTableSummary summary;
  std::vector<uint8_t> file;
  // The path is built here and not taken from the session, so this also works before
  // ReadVaultKeyFile has run.
  if (int err = ReadWhole(ManagerFile("GTV.VLT"), file)) {
    summary.error = err;
    summary.problem = "Cannot read " + ManagerFile("GTV.VLT");
    return summary;
  }
  vault::SealedTableHeader header = vault::ReadSealedTableHeader(file);
  if (header.status != vault::SealedTableStatus::kOpened) {
    summary.error = dos::kAccessDenied;
    summary.problem = header.problem;
    return summary;
  }
  summary.generation = header.generation;
  summary.key_id = header.key_id;
  return summary;
}

// Answers only while the images are parked: once ServeVaultTable has emptied the list, the result
// is false for every name. Sizes are compared first, so memcmp stays within both buffers.
bool OpenedImageIs(const std::string& name, const dos::SecretBuffer& plain) {
  for (const vault::TableImage& image : OpenedImages()) {
    if (image.name == name) {
      return image.bytes.size() == plain.size() &&
             std::memcmp(image.bytes.data(), plain.data(), plain.size()) == 0;
    }
  }
  return false;
}

void ServeVaultTable() {
  dos::MemoryFiles& served = dos::ServedFiles();
  served.directory = Manager().directory;
  // The kept names go in first, because the loop over the images consults them.
  for (const char* name : kSealedNames) served.kept.insert(name);
  for (const char* name : kSealedTemporaries) served.temporary.insert(name);
  for (vault::TableImage& image : OpenedImages()) {
    // The bytes are moved, not copied, and an image whose name is not kept is dropped when the
    // list is cleared.
    if (served.kept.count(image.name) != 0) served.images[image.name] = std::move(image.bytes);
  }
  OpenedImages().clear();
  served.host = &Vault();
  served.changed = false;
  Vault().open = true;
  // From here AccessPasswordSet is true whatever the config record holds.
  Manager().sealed = true;
}
