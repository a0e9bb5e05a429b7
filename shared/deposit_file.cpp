#include "shared/deposit_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base/clock.h"
#include "platform/base/dos_file.h"
#include "platform/base/file_calls.h"
#include "platform/base/file_lock.h"
#include "platform/base/file_replacement.h"
#include "platform/base/io_error.h"
#include "platform/base/secret_memory.h"
#include "platform/base/settings.h"

namespace {

// After waiting for the lock the file may have been erased by an import:
// the descriptor then names a file that no longer has this name.
bool StillNamedBy(int fd, const std::string& path) {
  struct stat by_fd, by_name;
  if (fstat(fd, &by_fd) != 0 || by_fd.st_nlink == 0) return false;
  if (stat(path.c_str(), &by_name) != 0) return false;
  return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

}  // namespace

long DepositLockWaitMs() { return settings::LockTimeoutMs(); }

AppendResult AppendDepositRecord(const std::string& path, const DepositRecord& record) {
  return AppendFixedRecord(path, record.data(), record.size());
}

AppendResult AppendFixedRecord(const std::string& path, const uint8_t* record, size_t size,
                               size_t record_size) {
  RecordAppend append(path, record_size == 0 ? size : record_size);
  AppendResult result = append.Add(record, size);
  if (result.outcome == AppendOutcome::kStored) result = append.Commit();
  return result;
}

RecordAppend::RecordAppend(std::string path, size_t record_size)
    : path_(std::move(path)), record_size_(record_size) {}

AppendResult RecordAppend::Open() {
  // A name that stays taken while it cannot be opened (a link to nowhere)
  // ends the tries with the open's error.
  for (int attempt = 0;; ++attempt) {
    std::string resolved = dos::ResolvePath(path_);
    int fd = dos::OpenExisting(resolved, O_RDWR, true);
    if (fd < 0 && errno != ENOENT) return {AppendOutcome::kOpenFailed, dos::ErrorFromErrno(errno)};
    bool created = false;
    if (fd < 0) {
      fd = dos::CreateExclusive(resolved, O_RDWR, 0660);
      if (fd < 0 && errno == EEXIST && attempt < 3) continue;  // another door was first
      if (fd < 0 && errno == EEXIST) return {AppendOutcome::kFatal, dos::kFileNotFound};
      if (fd < 0) return {AppendOutcome::kFatal, dos::ErrorFromErrno(errno)};
      created = true;
    } else {
      dos::MakePrivate(resolved);
    }
    // The door and the manager's scripted import wait a bounded time: a
    // manager stopped in the middle of an import must not hold a caller (or
    // a node whose caller hung up) forever, nor a door stopped in its
    // append a cron job.
    if (int err = dos::LockExclusiveWithin(fd, DepositLockWaitMs())) {
      ::close(fd);
      return {AppendOutcome::kOpenFailed, err};
    }
    if (!StillNamedBy(fd, resolved)) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    created_ = created;
    path_ = resolved;
    struct stat st;
    if (fstat(fd, &st) != 0) return Fail({AppendOutcome::kWriteFailed, dos::ErrorFromErrno(errno)});
    const off_t size = static_cast<off_t>(record_size_);
    start_ = st.st_size / size * size;
    tail_.resize(static_cast<size_t>(st.st_size - start_));
    if (long long n = dos::ReadAt(fd, tail_.data(), tail_.size(), start_); n < 0) {
      return Fail({AppendOutcome::kWriteFailed, static_cast<int>(-n)});
    }
    return {AppendOutcome::kStored, 0};
  }
}

AppendResult RecordAppend::Add(const uint8_t* records, size_t size) {
  if (state_.outcome != AppendOutcome::kStored) return state_;
  if (size == 0) return state_;
  if (fd_ < 0) {
    if (AppendResult opened = Open(); opened.outcome != AppendOutcome::kStored) {
      state_ = opened;
      return state_;
    }
  }
  dirty_ = true;
  if (int err = dos::WriteAt(fd_, records, size, start_ + written_)) {
    return Fail({AppendOutcome::kWriteFailed, err});
  }
  written_ += static_cast<off_t>(size);
  return state_;
}

AppendResult RecordAppend::Commit() {
  if (state_.outcome != AppendOutcome::kStored || fd_ < 0) return state_;
  if (dos::FdatasyncCall(fd_) != 0) {
    return Fail({AppendOutcome::kWriteFailed, dos::ErrorFromErrno(errno)});
  }
  // A file this append created has its name on disk too before the
  // caller is told that his deposit is kept.
  if (created_) dos::SyncDirectoryOf(path_);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) state_ = {AppendOutcome::kFatal, dos::ErrorFromErrno(errno)};
  return state_;
}

void RecordAppend::Abandon() {
  if (fd_ < 0) return;
  // Best effort, under the lock still held: what stays of a failed put-back
  // is whole records behind the old ones, or a torn tail, as after a cut.
  if (created_) {
    dos::UnlinkCall(path_);
  } else if (dirty_) {
    dos::TruncateCall(fd_, start_);
    if (!tail_.empty()) dos::WriteAt(fd_, tail_.data(), tail_.size(), start_);
    dos::FdatasyncCall(fd_);
  }
  ::close(fd_);
  fd_ = -1;
}

AppendResult RecordAppend::Fail(AppendResult failure) {
  Abandon();
  state_ = failure;
  return state_;
}

DepositFile::~DepositFile() { Close(); }

int DepositFile::Open(const std::string& path, long wait_ms) {
  Close();
  for (;;) {
    path_ = dos::ResolvePath(path);
    int fd = dos::OpenExisting(path_, O_RDONLY);
    if (fd < 0) return dos::ErrorFromErrno(errno);
    if (int err = wait_ms < 0 ? dos::LockExclusive(fd) : dos::LockExclusiveWithin(fd, wait_ms)) {
      ::close(fd);
      return err;
    }
    if (StillNamedBy(fd, path_)) {
      fd_ = fd;
      next_ = 0;
      return 0;
    }
    ::close(fd);  // erased while we waited: look again
  }
}

int DepositFile::ReadAll(std::vector<DepositFields>& deposits) {
  if (fd_ < 0) return dos::kFileNotOpen;
  if (long long whole = WholeRecords(); whole < 0) return static_cast<int>(-whole);
  next_ = 0;
  std::vector<DepositFields> block;
  for (;;) {
    if (int err = ReadBlock(block, 4096)) return err;
    if (block.empty()) return 0;
    deposits.insert(deposits.end(), block.begin(), block.end());
  }
}

namespace {

// What a power cut leaves where a deposit's record was being written: the
// file's new size reached the disk, its data did not. The door had not yet
// told that caller his deposit was kept, and no deposit is all zeros (it
// always has a name).
bool AllZero(const uint8_t* record, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (record[i] != 0) return false;
  return true;
}

}  // namespace

long long DepositFile::WholeRecords() {
  if (fd_ < 0) return -dos::kFileNotOpen;
  struct stat st;
  if (fstat(fd_, &st) != 0) return -dos::ErrorFromErrno(errno);
  dropped_bytes_ = static_cast<size_t>(st.st_size % static_cast<off_t>(kDepositRecordSize));
  const off_t whole = st.st_size / static_cast<off_t>(kDepositRecordSize);
  // Zero records are no deposits: counted apart, in one pass over the file.
  zero_records_ = 0;
  std::vector<uint8_t> chunk(4096 * kDepositRecordSize);
  for (off_t at = 0; at < whole * static_cast<off_t>(kDepositRecordSize);) {
    const size_t want = static_cast<size_t>(std::min<off_t>(
        static_cast<off_t>(chunk.size()), whole * static_cast<off_t>(kDepositRecordSize) - at));
    const long long n = dos::ReadAt(fd_, chunk.data(), want, at);
    if (n < 0) return n;
    if (n == 0) break;  // cut short meanwhile: ReadBlock finds the end too
    const size_t records = static_cast<size_t>(n) / kDepositRecordSize;
    for (size_t r = 0; r < records; ++r)
      if (AllZero(chunk.data() + r * kDepositRecordSize, kDepositRecordSize)) ++zero_records_;
    at += static_cast<off_t>(records * kDepositRecordSize);
    if (records == 0) break;
  }
  return static_cast<long long>(whole) - static_cast<long long>(zero_records_);
}

int DepositFile::ReadBlock(std::vector<DepositFields>& deposits, size_t most) {
  deposits.clear();
  std::vector<DepositRecord> records;
  const int err = ReadRecords(records, most);
  for (const DepositRecord& record : records) deposits.push_back(ReadDepositRecord(record));
  return err;
}

int DepositFile::ReadRecords(std::vector<DepositRecord>& records, size_t most) {
  records.clear();
  if (fd_ < 0) return dos::kFileNotOpen;
  const size_t size = kDepositRecordSize;
  std::vector<uint8_t> chunk(most * size);
  // A block of nothing but zero records is read past, so that an empty
  // result still means the end of the file.
  for (;;) {
    // Whole records only: a piece shorter than a record at the end is left
    // unread.
    const long long n = dos::ReadAt(fd_, chunk.data(), chunk.size(), next_);
    if (n < 0) return static_cast<int>(-n);
    const size_t have = static_cast<size_t>(n);
    if (have < chunk.size()) dropped_bytes_ = have % size;
    const size_t whole = have / size * size;
    for (size_t off = 0; off < whole; off += size) {
      if (AllZero(chunk.data() + off, size)) continue;
      records.emplace_back();
      std::memcpy(records.back().data(), chunk.data() + off, size);
    }
    next_ += static_cast<off_t>(whole);
    if (!records.empty() || whole == 0) return 0;
  }
}

int DepositFile::ReadRecordBytes(std::vector<uint8_t>& bytes, size_t record_size, size_t most) {
  bytes.clear();
  if (fd_ < 0) return dos::kFileNotOpen;
  bytes.resize(most * record_size);
  const long long n = dos::ReadAt(fd_, bytes.data(), bytes.size(), next_);
  if (n < 0) {
    bytes.clear();
    return static_cast<int>(-n);
  }
  const size_t have = static_cast<size_t>(n);
  // Whole records only: a piece shorter than a record at the end is left
  // unread.
  if (have < bytes.size()) dropped_bytes_ = have % record_size;
  bytes.resize(have / record_size * record_size);
  next_ += static_cast<off_t>(bytes.size());
  return 0;
}

int DepositFile::CheckErasable() const {
  if (fd_ < 0) return dos::kFileNotOpen;
  const size_t slash = path_.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return dos::ErrorFromErrno(errno);
  }
  // In a sticky directory (as /tmp) only the owner of the file or of the
  // directory may erase it.
  struct stat of_dir, of_file;
  if (stat(dir.c_str(), &of_dir) != 0 || fstat(fd_, &of_file) != 0) {
    return dos::ErrorFromErrno(errno);
  }
  const uid_t me = geteuid();
  if ((of_dir.st_mode & S_ISVTX) != 0 && me != 0 && me != of_dir.st_uid && me != of_file.st_uid) {
    return dos::ErrorFromErrno(EACCES);
  }
  return 0;
}

int DepositFile::Erase() {
  if (fd_ < 0) return dos::kFileNotOpen;
  if (dos::UnlinkCall(path_) != 0) return dos::ErrorFromErrno(errno);
  // The erasure is made durable at once: until then a power cut brings
  // back the imported deposits for a second import.
  dos::SyncDirectoryOf(path_);
  int result = 0;
  if (::close(fd_) != 0) result = dos::ErrorFromErrno(errno);
  fd_ = -1;
  return result;
}

int DepositFile::Empty() {
  if (fd_ < 0) return dos::kFileNotOpen;
  // A second descriptor for writing (the locked one is read-only); the
  // lock stays with the first, which is closed last.
  int result = 0;
  int fd = dos::OpenFileCall(path_, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    result = dos::ErrorFromErrno(errno);
  } else {
    struct stat by_lock, by_write;
    if (fstat(fd_, &by_lock) != 0 || fstat(fd, &by_write) != 0) {
      result = dos::ErrorFromErrno(errno);
    } else if (by_lock.st_dev != by_write.st_dev || by_lock.st_ino != by_write.st_ino) {
      result = dos::ErrorFromErrno(ENOENT);  // not the file imported
    } else if (dos::TruncateCall(fd, 0) != 0 || dos::FsyncCall(fd) != 0) {
      result = dos::ErrorFromErrno(errno);
    }
    if (::close(fd) != 0 && result == 0) result = dos::ErrorFromErrno(errno);
  }
  Close();
  return result;
}

void DepositFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

AppendResult AppendDeposit(const std::string& directory, const std::string& name,
                           const std::string& voice, const std::string& maiden,
                           const std::string& password) {
  DepositFields fields{name, voice, maiden, password, DateMmDdYy(Now())};
  DepositRecord record = BuildDepositRecord(fields);
  secret::Wipe(fields.password);
  secret::Wipe(fields.maiden);
  AppendResult result = AppendDepositRecord(directory + "UPW.DAT", record);
  secret::Wipe(record.data(), record.size());
  return result;
}
