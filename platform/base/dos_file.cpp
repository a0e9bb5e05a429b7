/*
 * Gives callers one set of file operations over two kinds of storage: files on disk and images
 * held in memory. ServedName picks the side: a non-empty result sends a path to the image map, an
 * empty one to the system calls. On disk, ResolvePath finds the real spelling of an existing name,
 * and OpenExisting or CreateExclusive yields the descriptor a File then owns. An open File holds
 * either that descriptor or an image's name, so its methods test served_ first and fd_ second.
 * Changes to an image are announced through NoteServedChange, while Sync, Close and RenameName
 * call PersistServed and pass on its failure.
 */
#include "platform/base/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/ascii.h"
#include "platform/base/file_calls.h"
#include "platform/base/io_error.h"
#include "platform/base/memory_files.h"

namespace dos {

namespace {

// The directory part keeps its slash, so dir + name always rebuilds the path: "data/users.dbf"
// gives "data/" and "users.dbf", while "users.dbf" leaves dir empty.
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

}  // namespace

// The exact upper-case name wins over any other spelling, so that a stale
// copy "Exitinfo.bbs" beside the BBS's EXITINFO.BBS is never the one taken.
std::string ResolvePath(const std::string& path) {
  if (std::string served = ServedName(path); !served.empty()) {
    return ServedFiles().directory + served;
  }
  std::string dir, name;
  SplitPath(path, dir, name);
  // A path that ends in a slash has no last component to match and goes back unchanged.
  if (name.empty()) return path;
  struct stat st;
  const std::string upper = dir + ascii::Upper(name);
  // lstat looks at the name itself, so a link counts as found even when its target is gone; the
  // later open decides what to do with it.
  if (lstat(upper.c_str(), &st) == 0) return upper;
  if (lstat(path.c_str(), &st) == 0) return path;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d != nullptr) {
    std::string found;
    // Neither exact name exists here, so the first entry that matches without regard to case is
    // taken, in the order readdir gives, which is not sorted.
    while (dirent* entry = readdir(d)) {
      if (strcasecmp(entry->d_name, name.c_str()) == 0) {
        found = entry->d_name;
        break;
      }
    }
    closedir(d);
    if (!found.empty()) return dir + found;
  }
  return dir + ascii::Upper(name);
}

bool Exists(const std::string& path) {
  if (std::string served = ServedName(path); !served.empty()) return ServedImage(served) != nullptr;
  struct stat st;
  // stat follows links, so a link without a target, which ResolvePath does find, counts as absent
  // here.
  return stat(ResolvePath(path).c_str(), &st) == 0;
}

long long FileSize(const std::string& path) {
  if (std::string served = ServedName(path); !served.empty()) {
    const SecretBuffer* image = ServedImage(served);
    return image == nullptr ? 0 : static_cast<long long>(image->size());
  }
  struct stat st;
  // A missing file, a directory and an empty file all give 0; a caller that must tell them apart
  // needs another call.
  if (stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size;
}

int Remove(const std::string& path) {
  std::string resolved = ResolvePath(path);
  // A name that is already gone counts as removed, on disk and in memory alike, since RemoveName
  // sets ENOENT for both.
  if (RemoveName(resolved) == 0 || errno == ENOENT) return 0;
  return ErrorFromErrno(errno);
}

int RemoveName(const std::string& resolved) {
  if (std::string served = ServedName(resolved); !served.empty()) {
    if (ServedFiles().images.erase(served) == 0) {
      // errno is set by hand so that callers can treat a missing image just as a failed unlink.
      errno = ENOENT;
      return -1;
    }
    NoteServedChange(served);
    return 0;
  }
  return UnlinkCall(resolved);
}

int RenameName(const std::string& from, const std::string& to) {
  const std::string served_from = ServedName(from), served_to = ServedName(to);
  if (served_from.empty() != served_to.empty()) {
    errno = EXDEV;  // between memory and the disk
    return -1;
  }
  if (served_from.empty()) return RenameCall(from, to);
  auto found = ServedFiles().images.find(served_from);
  if (found == ServedFiles().images.end()) {
    errno = ENOENT;
    return -1;
  }
  // The image is moved out before the erase, which makes `found` invalid. An image already under
  // the new name is replaced, as a rename on disk does, and renaming a name to itself keeps its
  // contents.
  SecretBuffer moved = std::move(found->second);
  ServedFiles().images.erase(found);
  ServedFiles().images[served_to] = std::move(moved);
  NoteServedChange(served_to);
  // PersistServed returns a DOS code while this function reports through errno, so a full disk
  // becomes ENOSPC and any other failure EIO.
  if (int err = PersistServed(served_to)) {
    errno = err == kDiskWriteError ? ENOSPC : EIO;
    return -1;
  }
  return 0;
}

// Through a descriptor of the file itself: a link is never followed, so
// the mode of a file it points to is never changed.
void MakePrivate(const std::string& path) {
  if (!ServedName(path).empty()) return;
  std::string resolved = ResolvePath(path);
  // O_NONBLOCK keeps a FIFO under this name from holding the open. The checks and the change below
  // then use this one descriptor, so they concern the same file even if the name is replaced
  // meanwhile.
  int fd = ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & S_IRWXO) != 0) {
    // The mask clears just the three bits for others: 0664 becomes 0660 and 0644 becomes 0640.
    fchmod(fd, st.st_mode & 07770);
  }
  ::close(fd);
}

// The name is examined before the open, so that a device or FIFO seen there is not opened at all,
// and the descriptor after it, because the name may have changed in between.
int OpenExisting(const std::string& resolved, int flags, bool single_name) {
  struct stat before;
  const bool named = lstat(resolved.c_str(), &before) == 0;
  if (named && !S_ISLNK(before.st_mode) && !S_ISREG(before.st_mode)) {
    errno = EACCES;
    return -1;
  }
  const bool own_link = named && S_ISLNK(before.st_mode) && before.st_uid == geteuid();
  // O_NONBLOCK: a FIFO or a device swapped in after the look above must
  // not hold the open; it is refused below.
  int fd = OpenFileCall(resolved, flags | O_NONBLOCK | O_CLOEXEC | (own_link ? 0 : O_NOFOLLOW), 0);
  if (fd < 0) {
    // With O_NOFOLLOW a link fails with ELOOP, and a FIFO without a reader opened for writing
    // fails with ENXIO. Both become the EACCES that callers know as a refusal.
    if (errno == ELOOP || errno == ENXIO) errno = EACCES;
    return -1;
  }
  struct stat st, after;
  bool refused = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (single_name && st.st_nlink > 1);
  // The link followed is still the one looked at, not one planted since.
  if (own_link && (lstat(resolved.c_str(), &after) != 0 || after.st_ino != before.st_ino ||
                   after.st_dev != before.st_dev || after.st_uid != geteuid())) {
    refused = true;
  }
  if (refused) {
    ::close(fd);
    // Set after the close, which may itself change errno.
    errno = EACCES;
    return -1;
  }
  // O_NONBLOCK was needed for the open alone; it is taken off so that the caller gets a descriptor
  // with the flags it asked for.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The umask still trims `perms`: 0664 under a umask of 022 creates a file with 0644.
int CreateExclusive(const std::string& path, int flags, mode_t perms) {
  return OpenFileCall(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perms);
}

mode_t CreationMode(Access access) {
  switch (access) {
    case Access::kPublic: return 0664;
    case Access::kPrivate: return 0660;
    case Access::kOwnerOnly: return 0600;
    case Access::kReadOnlyForOthers: return 0644;
  }
  // Reached only with a value outside the enum, which gets the strictest mode.
  return 0600;
}

// An error from close is lost here and an image is not persisted, so a caller that needs either
// must call Close itself.
File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// served_ is exchanged, not just moved, because a moved-from string may keep its text and the old
// object would still pass for open.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      served_(std::exchange(other.served_, std::string())),
      offset_(other.offset_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    served_ = std::exchange(other.served_, std::string());
    offset_ = other.offset_;
  }
  return *this;
}

// The mode decides just whether the image must be absent or present. served_ is set last, so a
// failed open leaves the File closed.
int File::OpenServed(const std::string& name, OpenMode mode) {
  MemoryFiles& files = ServedFiles();
  path_ = files.directory + name;
  if (mode == OpenMode::kCreateNew) {
    if (ServedImage(name) != nullptr) return ErrorFromErrno(EEXIST);
    files.images[name];
    NoteServedChange(name);
  } else if (ServedImage(name) == nullptr) {
    return kFileNotFound;
  }
  served_ = name;
  offset_ = 0;
  return 0;
}

int File::Open(const std::string& path, OpenMode mode, Access access) {
  // A File can be opened again; what it held is closed first, so no descriptor is left behind.
  if (IsOpen()) Close();
  if (std::string served = ServedName(path); !served.empty()) return OpenServed(served, mode);
  int fd = -1;
  if (mode == OpenMode::kCreateNew) {
    path_ = path;
    fd = CreateExclusive(path_, O_RDWR, CreationMode(access));
    // A file everyone must read (the vault's public key, which the door's
    // user opens) keeps that whatever the umask of its maker (the sysop's
    // 077).
    if (fd >= 0 && access == Access::kReadOnlyForOthers) fchmod(fd, CreationMode(access));
  } else {
    path_ = ResolvePath(path);
    // A file this program writes is its own: never one with a second name.
    fd = OpenExisting(path_, mode == OpenMode::kRead ? O_RDONLY : O_RDWR, mode != OpenMode::kRead);
  }
  if (fd < 0) return ErrorFromErrno(errno);
  fd_ = fd;
  return 0;
}

// Looked up anew on every use, because an image can be removed or renamed while a File works on
// it. The callers turn the null into kBadHandle.
SecretBuffer* File::Image() const { return served_.empty() ? nullptr : ServedImage(served_); }

int File::ReadExact(void* buffer, size_t count) {
  if (!served_.empty()) {
    long long n = ReadSome(buffer, count);
    if (n < 0) return static_cast<int>(-n);
    return static_cast<size_t>(n) == count ? 0 : kDiskReadError;
  }
  if (fd_ < 0) return kFileNotOpen;
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    // End of file before `count` bytes is an error here, though the bytes read so far are in the
    // buffer and the position has moved.
    if (n == 0) return kDiskReadError;
    done += static_cast<size_t>(n);
  }
  return 0;
}

long long File::ReadSome(void* buffer, size_t count) {
  if (!served_.empty()) {
    const SecretBuffer* image = Image();
    if (image == nullptr) return -kBadHandle;
    const long long size = static_cast<long long>(image->size());
    // With 10 bytes, offset 8 and count 5, n is 2. The comparison comes first because a negative
    // difference would turn into a huge unsigned size.
    const size_t n = offset_ >= size ? 0 : std::min(count, static_cast<size_t>(size - offset_));
    if (n > 0) std::memcpy(buffer, image->data() + offset_, n);
    offset_ += static_cast<long long>(n);
    return static_cast<long long>(n);
  }
  if (fd_ < 0) return -kFileNotOpen;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0) return n;
    if (errno != EINTR) return -ErrorFromErrno(errno);
  }
}

long long ReadAt(int fd, void* buffer, size_t count, long long offset) {
  size_t done = 0;
  while (done < count) {
    // Each round continues where the last one stopped: from offset 100 with 30 bytes done, the
    // next read starts at 130.
    ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, count - done,
                        static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -ErrorFromErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long long>(done);
}

int WriteAt(int fd, const void* data, size_t count, long long offset) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = PWriteCall(fd, static_cast<const char*>(data) + done, count - done,
                           static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    // Without this a write that makes no progress would loop for ever.
    if (n == 0) return kDiskWriteError;
    done += static_cast<size_t>(n);
  }
  return 0;
}

long long File::ReadAt(void* buffer, size_t count, long long offset) const {
  if (!served_.empty()) {
    const SecretBuffer* image = Image();
    if (image == nullptr) return -kBadHandle;
    const long long size = static_cast<long long>(image->size());
    const size_t n = offset >= size ? 0 : std::min(count, static_cast<size_t>(size - offset));
    if (n > 0) std::memcpy(buffer, image->data() + offset, n);
    return static_cast<long long>(n);
  }
  if (fd_ < 0) return -kFileNotOpen;
  // The dos:: is needed: inside the class the plain name means this method.
  return dos::ReadAt(fd_, buffer, count, offset);
}

int File::WriteAll(const void* buffer, size_t count) {
  if (!served_.empty()) {
    SecretBuffer* image = Image();
    if (image == nullptr) return kBadHandle;
    // A write beyond the end fills the gap with zeros: 10 bytes, a Seek to 20 and a write of 5
    // give 25 bytes, with 10 to 19 zero.
    const size_t end = static_cast<size_t>(offset_) + count;
    if (image->size() < end) image->resize(end, 0);
    if (count > 0) std::memcpy(image->data() + offset_, buffer, count);
    offset_ = static_cast<long long>(end);
    NoteServedChange(served_);
    return 0;
  }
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
  if (!served_.empty()) {
    if (offset < 0) return ErrorFromErrno(EINVAL);
    // A position past the end is allowed; the image grows only when something is written there.
    offset_ = offset;
    return 0;
  }
  if (fd_ < 0) return kFileNotOpen;
  if (lseek(fd_, offset, SEEK_SET) < 0) return ErrorFromErrno(errno);
  return 0;
}

long long File::Size() const {
  if (!served_.empty()) {
    const SecretBuffer* image = Image();
    return image == nullptr ? -kBadHandle : static_cast<long long>(image->size());
  }
  if (fd_ < 0) return -kFileNotOpen;
  struct stat st;
  if (fstat(fd_, &st) != 0) return -ErrorFromErrno(errno);
  return st.st_size;
}

int File::Truncate(long long size) {
  if (!served_.empty()) {
    SecretBuffer* image = Image();
    if (image == nullptr) return kBadHandle;
    if (size < 0) return ErrorFromErrno(EINVAL);
    image->resize(static_cast<size_t>(size), 0);
    NoteServedChange(served_);
    return 0;
  }
  if (fd_ < 0) return kFileNotOpen;
  if (TruncateCall(fd_, size) != 0) return ErrorFromErrno(errno);
  return 0;
}

int File::Sync() {
  if (!served_.empty()) return PersistServed(served_);
  if (fd_ < 0) return kFileNotOpen;
  if (FsyncCall(fd_) != 0) return ErrorFromErrno(errno);
  return 0;
}

int File::Close() {
  // served_ is emptied before the image is persisted, so the File is closed even when that fails,
  // and the return value is the one sign of it.
  if (!served_.empty()) return PersistServed(std::exchange(served_, std::string()));
  if (fd_ < 0) return kFileNotOpen;
  // fd_ is given up before the close, so a failed close is not tried again on a number that may by
  // then belong to another file.
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return ErrorFromErrno(errno);
  return 0;
}

}  // namespace dos
