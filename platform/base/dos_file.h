#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/secret_buffer.h"

// One small layer for every file either program touches: case-insensitive
// DOS names, DOS error numbers, whole reads and writes.
namespace dos {

// Finds an existing file whose last path component matches `path`'s without
// regard to case ("pname.ind" finds PNAME.IND): the exact upper-case name
// first, then the name as given, then any spelling. When none exists,
// returns the path with its last component upper-cased, the name a DOS
// program creates. An operation resolves a name once and uses that one path
// for every step (open, temporary, rename).
std::string ResolvePath(const std::string& path);

// True when a file or directory of that name (case ignored) exists.
bool Exists(const std::string& path);
// Size of an ordinary file of that name, 0 when there is none.
long long FileSize(const std::string& path);
// Deletes the file if present; 0 or the DOS error number.
int Remove(const std::string& path);
// Removes or renames one resolved name: through the file calls a test can
// watch, or among the files served from memory (memory_files.h); 0 or -1
// with errno set. A rename between memory and the disk fails with EXDEV.
int RemoveName(const std::string& resolved);
int RenameName(const std::string& from, const std::string& to);
// Takes all access for others away from an existing ordinary file of the
// program's own user that holds secrets: one copied in or made by hand may
// still allow it. A link is left alone. Best effort, nothing else changes.
void MakePrivate(const std::string& path);

// Who may read a file that is created: kPrivate is for files holding
// deposits or secrets (owner and group only); others may read a kPublic
// one (a log), never write it.
// kOwnerOnly is for the vault's secret files, which nobody but their owner
// reads; kReadOnlyForOthers for its public key, which all may read and
// only its owner write.
enum class Access { kPublic, kPrivate, kOwnerOnly, kReadOnlyForOthers };
mode_t CreationMode(Access access);

// The program and node directories are shared with the BBS's group, so a
// name in them may be a link or a FIFO someone planted. OpenExisting opens
// the existing file at the resolved path `resolved` with `flags` (O_RDONLY,
// O_RDWR, O_WRONLY | O_APPEND ...): a link is followed only when it is the
// program's own user's, and anything but an ordinary file (a FIFO, a
// device, a directory) is refused at once, never waited on. With
// `single_name`, a file that has a second name (a hard link someone made,
// which may stand outside the directory) is refused too: for the files that
// hold deposits or secrets when they are written. A refusal is EACCES. The
// descriptor (close-on-exec) or -1 with errno set.
int OpenExisting(const std::string& resolved, int flags, bool single_name = false);
// Creates `path` exactly as named, failing with EEXIST when any file or link
// of that name is there (never written through a link).
int CreateExclusive(const std::string& path, int flags, mode_t perms);

enum class OpenMode {
  kRead,       // existing file, read only (OpenExisting)
  kReadWrite,  // existing file, read and write (OpenExisting)
  kCreateNew,  // a new file under exactly this name (CreateExclusive)
};

// Reads `count` bytes of the open descriptor `fd` at `offset` without
// moving its position (short reads and interruptions retried), fewer only at
// the end of the file; returns the number read or -(DOS error).
long long ReadAt(int fd, void* buffer, size_t count, long long offset);
// Writes all `count` bytes to `fd` at `offset` without moving its position:
// a write returns short past 2 GiB, at a file size limit or when
// interrupted, so the rest is written again until all is done or a write
// fails. 0, 101 for a full disk, or the DOS error number.
int WriteAt(int fd, const void* data, size_t count, long long offset);

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens `path` (resolved case-insensitively, kCreateNew: as named); 0 or
  // the DOS error number (5 for a link or a file that is not an ordinary one).
  int Open(const std::string& path, OpenMode mode, Access access = Access::kPublic);
  bool IsOpen() const { return fd_ >= 0 || !served_.empty(); }
  // Served from memory (memory_files.h): its image is made durable whole,
  // with the others, so no write to it can reach the disk before another.
  bool InMemory() const { return !served_.empty(); }
  // -1 for a file served from memory.
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Reads exactly `count` bytes at the current position: 0, 100 for a short
  // read, or the DOS error number.
  int ReadExact(void* buffer, size_t count);
  // Reads up to `count` bytes; returns the number read or -(DOS error).
  long long ReadSome(void* buffer, size_t count);
  // Reads `count` bytes at `offset` without moving the position, fewer only
  // at the end of the file; returns the number read or -(DOS error).
  long long ReadAt(void* buffer, size_t count, long long offset) const;
  // Writes all `count` bytes: 0, 101 for a short write or a full disk, or the
  // DOS error number.
  int WriteAll(const void* buffer, size_t count);
  int Seek(long long offset);
  // Current size in bytes, or -(DOS error).
  long long Size() const;
  int Truncate(long long size);
  int Sync();
  // 0 or the DOS error number; closing a file that is not open gives 103.
  int Close();

 private:
  int OpenServed(const std::string& name, OpenMode mode);
  SecretBuffer* Image() const;

  int fd_ = -1;
  std::string path_;
  std::string served_;    // the name of the memory image it works on, if any
  long long offset_ = 0;  // where the next read or write of an image goes
};

}  // namespace dos
