#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// One small layer for every file either program touches: case-insensitive
// DOS names, DOS error numbers, whole reads and writes.
namespace dos {

// Finds an existing file whose last path component matches `path`'s without
// regard to case ("pname.ind" finds PNAME.IND). When none exists, returns the
// path with its last component upper-cased, the name a DOS program creates.
std::string ResolvePath(const std::string& path);

// True when a file or directory of that name (case ignored) exists.
bool Exists(const std::string& path);
// Size of an ordinary file of that name, 0 when there is none.
long long FileSize(const std::string& path);
// Deletes the file if present; 0 or the DOS error number.
int Remove(const std::string& path);
// Takes all access for others away from an existing ordinary file that
// holds secrets: one copied in or made by hand may still allow it. Best
// effort, nothing else changes.
void MakePrivate(const std::string& path);

enum class OpenMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file, read and write
  kCreate,     // create or truncate, read and write
};

// Who may read a file that is created: kPrivate is for files holding
// deposits or secrets (owner and group only).
enum class Access { kPublic, kPrivate };

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens `path` (resolved case-insensitively); 0 or the DOS error number.
  int Open(const std::string& path, OpenMode mode, Access access = Access::kPublic);
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Reads exactly `count` bytes at the current position: 0, 100 for a short
  // read, or the DOS error number.
  int ReadExact(void* buffer, size_t count);
  // Reads up to `count` bytes; returns the number read or -(DOS error).
  long long ReadSome(void* buffer, size_t count);
  // Writes all `count` bytes: 0, 101 for a short write or a full disk, or the
  // DOS error number.
  int WriteAll(const void* buffer, size_t count);
  int Seek(long long offset);
  int SeekEnd();
  // Current size in bytes, or -(DOS error).
  long long Size() const;
  int Truncate(long long size);
  int Sync();
  // 0 or the DOS error number; closing a file that is not open gives 103.
  int Close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace dos
