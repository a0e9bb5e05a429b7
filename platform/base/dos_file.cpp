#include "platform/base/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/base/file_calls.h"
#include "platform/base/io_error.h"

namespace dos {

namespace {

void SplitPath(const std::string& path, std::string& dir, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir.clear();
    name = path;
  } else {
    dir = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  std::string dir, name;
  SplitPath(path, dir, name);
  if (name.empty()) return path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return path;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d != nullptr) {
    std::string found;
    while (dirent* entry = readdir(d)) {
      if (strcasecmp(entry->d_name, name.c_str()) == 0) {
        found = entry->d_name;
        break;
      }
    }
    closedir(d);
    if (!found.empty()) return dir + found;
  }
  return dir + UpperAscii(name);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(ResolvePath(path).c_str(), &st) == 0;
}

long long FileSize(const std::string& path) {
  struct stat st;
  if (stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size;
}

int Remove(const std::string& path) {
  std::string resolved = ResolvePath(path);
  if (UnlinkCall(resolved) == 0 || errno == ENOENT) return 0;
  return ErrorFromErrno(errno);
}

void MakePrivate(const std::string& path) {
  std::string resolved = ResolvePath(path);
  struct stat st;
  if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & S_IRWXO) != 0) chmod(resolved.c_str(), st.st_mode & 07770);
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

int File::Open(const std::string& path, OpenMode mode, Access access) {
  if (fd_ >= 0) Close();
  path_ = ResolvePath(path);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  mode_t perms = access == Access::kPrivate ? 0660 : 0666;
  int fd = OpenFileCall(path_, flags, perms);
  if (fd < 0) return ErrorFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return ErrorFromErrno(EISDIR);
  }
  fd_ = fd;
  return 0;
}

int File::ReadExact(void* buffer, size_t count) {
  if (fd_ < 0) return kFileNotOpen;
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    if (n == 0) return kDiskReadError;
    done += static_cast<size_t>(n);
  }
  return 0;
}

long long File::ReadSome(void* buffer, size_t count) {
  if (fd_ < 0) return -kFileNotOpen;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0) return n;
    if (errno != EINTR) return -ErrorFromErrno(errno);
  }
}

int File::WriteAll(const void* buffer, size_t count) {
  if (fd_ < 0) return kFileNotOpen;
  size_t done = 0;
  while (done < count) {
    ssize_t n = WriteCall(fd_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    if (n == 0) return kDiskWriteError;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int File::Seek(long long offset) {
  if (fd_ < 0) return kFileNotOpen;
  if (lseek(fd_, offset, SEEK_SET) < 0) return ErrorFromErrno(errno);
  return 0;
}

int File::SeekEnd() {
  if (fd_ < 0) return kFileNotOpen;
  if (lseek(fd_, 0, SEEK_END) < 0) return ErrorFromErrno(errno);
  return 0;
}

long long File::Size() const {
  if (fd_ < 0) return -kFileNotOpen;
  struct stat st;
  if (fstat(fd_, &st) != 0) return -ErrorFromErrno(errno);
  return st.st_size;
}

int File::Truncate(long long size) {
  if (fd_ < 0) return kFileNotOpen;
  if (TruncateCall(fd_, size) != 0) return ErrorFromErrno(errno);
  return 0;
}

int File::Sync() {
  if (fd_ < 0) return kFileNotOpen;
  if (FsyncCall(fd_) != 0) return ErrorFromErrno(errno);
  return 0;
}

int File::Close() {
  if (fd_ < 0) return kFileNotOpen;
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return ErrorFromErrno(errno);
  return 0;
}

}  // namespace dos
