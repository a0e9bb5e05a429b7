#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

// Every call by which either program changes a file on disk: opening with
// creation, writing, truncating, syncing, renaming, linking and unlinking.
// They behave as the system calls of the same name; they exist so that a
// test can watch every change in the order it is made (see FileCallWatcher)
// and work out what a power cut at any moment would leave on disk.
namespace dos {

int OpenFileCall(const std::string& path, int flags, mode_t mode = 0);
ssize_t WriteCall(int fd, const void* data, size_t count);
ssize_t PWriteCall(int fd, const void* data, size_t count, off_t offset);
int TruncateCall(int fd, off_t size);
int FsyncCall(int fd);
int FdatasyncCall(int fd);
int RenameCall(const std::string& from, const std::string& to);
int LinkCall(const std::string& from, const std::string& to);
int UnlinkCall(const std::string& path);
// Makes the names in `dir` ("" for the current directory) durable: the
// creations, renames and unlinks made in it so far survive a power cut.
int SyncDirectoryCall(const std::string& dir);

// Told of every call above that succeeded, right after it, with what it
// changed. Only tests install one; the programs run without.
class FileCallWatcher {
 public:
  virtual ~FileCallWatcher() = default;
  // `created`: the name did not exist before the open.
  virtual void Opened(int fd, const std::string& path, bool created, bool truncated) = 0;
  virtual void Wrote(int fd, long long offset, const void* data, size_t count) = 0;
  virtual void Truncated(int fd, long long size) = 0;
  virtual void Synced(int fd) = 0;
  virtual void Renamed(const std::string& from, const std::string& to) = 0;
  virtual void Linked(const std::string& from, const std::string& to) = 0;
  virtual void Unlinked(const std::string& path) = 0;
  virtual void DirectorySynced(const std::string& dir) = 0;
};

// nullptr removes the watcher.
void SetFileCallWatcher(FileCallWatcher* watcher);

}  // namespace dos
