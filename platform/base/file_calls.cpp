/*
 * Passes file-changing calls on to the system and reports the successful ones to a watcher. Each
 * wrapper makes its call first and then hands Tell a lambda, which Tell runs on the one
 * process-wide watcher; results and errno of a failed call reach the caller unchanged. The watcher
 * pointer is not owned here, so the watcher must live until it is replaced or removed.
 */
#include "platform/base/file_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dos {

namespace {

FileCallWatcher* g_watcher = nullptr;

// The watcher's own work must not change errno for the caller.
template <typename Report>
void Tell(Report report) {
  if (g_watcher == nullptr) return;
  int saved = errno;
  report(*g_watcher);
  errno = saved;
}

}  // namespace

void SetFileCallWatcher(FileCallWatcher* watcher) { g_watcher = watcher; }

int OpenFileCall(const std::string& path, int flags, mode_t mode) {
  bool existed = true;
  // Asked before the open, because afterwards the name exists either way. Without a watcher the
  // extra lstat is spared.
  if (g_watcher != nullptr && (flags & O_CREAT) != 0) {
    struct stat st;
    existed = lstat(path.c_str(), &st) == 0;
  }
  int fd = ::open(path.c_str(), flags, mode);
  if (fd >= 0) {
    Tell([&](FileCallWatcher& w) { w.Opened(fd, path, !existed, (flags & O_TRUNC) != 0); });
  }
  return fd;
}

ssize_t WriteCall(int fd, const void* data, size_t count) {
  long long at = 0;
  // The offset must be taken before the write moves it. Under O_APPEND the kernel writes at the
  // end whatever the position: in a 100-byte file positioned at 0, the offset is 100.
  if (g_watcher != nullptr) {
    int saved = errno;
    int flags = fcntl(fd, F_GETFL);
    struct stat st;
    if (flags >= 0 && (flags & O_APPEND) != 0 && fstat(fd, &st) == 0) {
      at = st.st_size;
    } else {
      at = lseek(fd, 0, SEEK_CUR);
    }
    errno = saved;
  }
  ssize_t n = ::write(fd, data, count);
  // A short write reports just the n bytes taken; a write of nothing is not reported.
  if (n > 0) Tell([&](FileCallWatcher& w) { w.Wrote(fd, at, data, static_cast<size_t>(n)); });
  return n;
}

ssize_t PWriteCall(int fd, const void* data, size_t count, off_t offset) {
  ssize_t n = ::pwrite(fd, data, count, offset);
  if (n > 0) Tell([&](FileCallWatcher& w) { w.Wrote(fd, offset, data, static_cast<size_t>(n)); });
  return n;
}

int TruncateCall(int fd, off_t size) {
  int rc = ::ftruncate(fd, size);
  if (rc == 0) Tell([&](FileCallWatcher& w) { w.Truncated(fd, size); });
  return rc;
}

int FsyncCall(int fd) {
  int rc = ::fsync(fd);
  if (rc == 0) Tell([&](FileCallWatcher& w) { w.Synced(fd); });
  return rc;
}

// The programs never rely on fdatasync leaving anything out, so a watcher
// sees it as a sync of the file.
int FdatasyncCall(int fd) {
  int rc = ::fdatasync(fd);
  if (rc == 0) Tell([&](FileCallWatcher& w) { w.Synced(fd); });
  return rc;
}

int RenameCall(const std::string& from, const std::string& to) {
  int rc = ::rename(from.c_str(), to.c_str());
  if (rc == 0) Tell([&](FileCallWatcher& w) { w.Renamed(from, to); });
  return rc;
}

int LinkCall(const std::string& from, const std::string& to) {
  int rc = ::link(from.c_str(), to.c_str());
  if (rc == 0) Tell([&](FileCallWatcher& w) { w.Linked(from, to); });
  return rc;
}

int UnlinkCall(const std::string& path) {
  int rc = ::unlink(path.c_str());
  if (rc == 0) Tell([&](FileCallWatcher& w) { w.Unlinked(path); });
  return rc;
}

int SyncDirectoryCall(const std::string& dir) {
  // open refuses an empty path, so "." stands in, and the watcher is told "." too.
  const std::string name = dir.empty() ? "." : dir;
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = ::fsync(fd);
  // close may overwrite the errno of a failed fsync, which is the one the caller needs.
  int saved = errno;
  ::close(fd);
  errno = saved;
  if (rc == 0) Tell([&](FileCallWatcher& w) { w.DirectorySynced(name); });
  return rc;
}

}  // namespace dos
