/*
 * Encodes and decodes the vault's public key file and decides whether a copy on disk may be relied
 * on. ReadTrustedPublicKey first walks the directories above the file, then opens it, checks the
 * open descriptor and hands the bytes to DecodePublicKeyFile. The helpers return an empty string
 * when they find nothing wrong, and the first problem found becomes the text of the refusal.
 */
#include "vault/public_key_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/base/little_endian.h"
#include "vault/secret.h"

namespace vault {

namespace {

constexpr char kMagic[8] = {'G', 'T', 'V', '-', 'P', 'U', 'B', 0x1A};
constexpr uint16_t kVersion = 1;

// `ok` keeps its default of false, so a refused read carries only its reason.
PublicKeyRead Refused(std::string problem) {
  PublicKeyRead read;
  read.problem = std::move(problem);
  return read;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

bool TrustedOwner(const struct stat& st, uid_t sysop) {
  return st.st_uid == 0 || st.st_uid == sysop;
}

// One directory above the file: nobody but root or the sysop can change
// what it holds. A root-owned sticky directory (/tmp) lets others add names
// but not rename or remove ours.
std::string DirectoryProblem(const std::string& dir, uid_t sysop) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return "directory " + dir + ": " + std::strerror(errno);
  if (!TrustedOwner(st, sysop)) {
    return "directory " + dir + " belongs to user " + std::to_string(st.st_uid) +
           ", not to root or the sysop";
  }
  // Both conditions count: a root-owned directory with mode 1777 passes, while 0777 owned by root
  // or 1777 owned by the sysop is refused.
  const bool root_sticky = st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !root_sticky) {
    return "directory " + dir + " is writable by group or others";
  }
  return "";
}

// Every directory from `file`'s own up to the root.
std::string ChainProblem(const std::string& file, uid_t sysop) {
  // Needs a path that begins with a slash. For /home/sysop/VAULT.PUB it checks /home/sysop, then
  // /home, then the empty string, which stands for the root and ends the loop.
  std::string dir = file.substr(0, file.rfind('/'));
  for (;;) {
    if (std::string problem = DirectoryProblem(dir.empty() ? "/" : dir, sysop); !problem.empty())
      return problem;
    if (dir.empty()) return "";
    dir = dir.substr(0, dir.rfind('/'));
  }
}

}  // namespace

KeyId KeyIdOf(const PublicKey& key) {
  SodiumReady();
  KeyId id{};
  // The output length is itself an input to BLAKE2b, so cutting a longer hash down to 16 bytes
  // would give a different id.
  crypto_generichash(id.data(), id.size(), key.data(), key.size(), nullptr, 0);
  return id;
}

std::vector<uint8_t> EncodePublicKeyFile(const PublicKey& key) {
  std::vector<uint8_t> bytes(kPublicKeyFileSize, 0);
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  le::PutU16(bytes.data(), 8, kVersion);
  std::memcpy(bytes.data() + 12, key.data(), key.size());
  const KeyId id = KeyIdOf(key);
  std::memcpy(bytes.data() + 44, id.data(), id.size());
  return bytes;
}

PublicKeyRead DecodePublicKeyFile(const uint8_t* bytes, size_t size) {
  if (size != kPublicKeyFileSize) {
    return Refused("VAULT.PUB is " + std::to_string(size) + " bytes, not " +
                   std::to_string(kPublicKeyFileSize));
  }
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return Refused("VAULT.PUB is no vault key");
  // Reads the two version bytes together with the two zero bytes after them, so a set reserved
  // byte is refused too: a 1 in byte 10 reads as version 65537.
  if (const uint32_t version = le::U32(bytes, 8); version != kVersion) {
    return Refused("VAULT.PUB has version " + std::to_string(version) +
                   ", this program knows version 1");
  }
  PublicKeyRead read;
  std::memcpy(read.key.data(), bytes + 12, read.key.size());
  std::memcpy(read.id.data(), bytes + 44, read.id.size());
  // The id is a plain hash without a key: it shows damage, but not who wrote the file. That
  // question is left to ReadTrustedPublicKey.
  if (KeyIdOf(read.key) != read.id) return Refused("VAULT.PUB is damaged (its key id is wrong)");
  read.ok = true;
  return read;
}

PublicKeyRead ReadTrustedPublicKey(const std::string& path, uid_t sysop) {
  const std::string named = Absolute(path);
  if (std::string problem = ChainProblem(named, sysop); !problem.empty()) return Refused(problem);
  char resolved[PATH_MAX];
  if (realpath(named.c_str(), resolved) == nullptr) {
    return Refused("VAULT.PUB " + named + ": " + std::strerror(errno));
  }
  // stat follows links, so the first walk saw a linked directory's target but not the directories
  // above that target. Walking the resolved path covers those.
  if (std::string problem = ChainProblem(resolved, sysop); !problem.empty())
    return Refused(problem);
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
  // hanging on a FIFO before its type can be checked.
  int fd = ::open(named.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return Refused("VAULT.PUB " + named + ": " +
                   (errno == ELOOP ? std::string("is a link") : std::strerror(errno)));
  }
  struct stat st;
  std::string problem;
  // Asks the descriptor, not the path, so that the owner and mode checked belong to the same file
  // that is read below.
  if (fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "is not an ordinary file";
  } else if (!TrustedOwner(st, sysop)) {
    problem = "belongs to user " + std::to_string(st.st_uid) + ", not to root or the sysop";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    problem = "is writable by group or others";
  }
  // One byte more than a valid file: a longer one yields 61 bytes and fails the size check instead
  // of being silently cut to 60.
  uint8_t bytes[kPublicKeyFileSize + 1];
  ssize_t n = 0;
  if (problem.empty()) {
    n = pread(fd, bytes, sizeof bytes, 0);
    if (n < 0) problem = std::strerror(errno);
  }
  ::close(fd);
  if (!problem.empty()) return Refused("VAULT.PUB " + named + ": " + problem);
  // `n` cannot be negative here, since a failed read has set `problem`. An empty file gives 0 and
  // is refused for its size.
  return DecodePublicKeyFile(bytes, static_cast<size_t>(n));
}

}  // namespace vault
