#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "shared/deposit_record.h"

// UPW.DAT, the hand-over file of deposits. The door appends to it and the
// manager imports and erases it. Both hold an exclusive lock on the file
// while they work on it, so an append is either read by an import or waits
// for the next one, and two nodes never write over each other.
//
// What a crash or a power cut at any moment leaves (the crash invariants):
//   1. A deposit the caller was told is kept is in UPW.DAT, whole, once: the
//      record is synced (and a new file's name with it) before the door says
//      so.
//   2. Deposits already in UPW.DAT stay there, whole and in order.
//   3. An import erases UPW.DAT only once the table holding its deposits is
//      on disk, and makes the erasure durable at once (see the import).

enum class AppendOutcome {
  kStored,       // the record was written
  kOpenFailed,   // the existing file could not be opened; nothing written
  kWriteFailed,  // the write failed
  kFatal,        // the file could not be created or closed: end with `error`
};

struct AppendResult {
  AppendOutcome outcome;
  int error;  // DOS error number, 0 when stored
};

// How long an append waits for the lock that an import holds: the setting
// GTVD_LOCK_TIMEOUT (30 seconds unless set). Past that the append fails as
// if the file could not be opened.
long DepositLockWaitMs();

// Appends one record after the last whole record of `path` (a partial tail
// is overwritten), creating the file with no access for others when it is
// missing.
AppendResult AppendDepositRecord(const std::string& path, const DepositRecord& record);
// The same for a file of other fixed-size records (the vault's UPW.SEA):
// the same lock, the same place after the last whole record, the same sync.
// `size` may be several records of `record_size` bytes, written at once.
// A write that fails leaves the file as it was (see RecordAppend).
AppendResult AppendFixedRecord(const std::string& path, const uint8_t* record, size_t size,
                               size_t record_size = 0);

// Records of a fixed size appended in pieces as one step, under one hold of
// the lock: so that a file of any size is moved in bounded memory and still
// all or none. The first Add opens (or creates) the file and takes its
// lock; each piece goes after the last; Commit syncs them (and a new file's
// name) and closes. Until Commit has succeeded, a failure or the end of the
// object puts the file back as it was: cut back to its old size, its torn
// tail (a piece shorter than a record) restored, or removed when this
// append created it. A power cut before the Commit may leave some of the
// pieces behind, whole records the next run takes again (never a deposit
// lost: what they came from is erased only after the Commit).
class RecordAppend {
 public:
  RecordAppend(std::string path, size_t record_size);
  ~RecordAppend() { Abandon(); }
  RecordAppend(const RecordAppend&) = delete;
  RecordAppend& operator=(const RecordAppend&) = delete;

  // `size` bytes of whole records. kStored, or the failure (the file then
  // as it was, and every later call fails the same).
  AppendResult Add(const uint8_t* records, size_t size);
  // Syncs what was added and closes; kStored when nothing was added (no
  // file made).
  AppendResult Commit();
  // Puts the file back as it was and closes it, unless committed.
  void Abandon();
  size_t records_added() const { return static_cast<size_t>(written_) / record_size_; }

 private:
  AppendResult Open();
  AppendResult Fail(AppendResult failure);

  std::string path_;
  size_t record_size_;
  int fd_ = -1;
  bool created_ = false;
  off_t start_ = 0;            // where the first piece went: the old whole records' end
  std::vector<uint8_t> tail_;  // the old torn tail, for putting back
  off_t written_ = 0;
  bool dirty_ = false;  // a write was begun
  AppendResult state_{AppendOutcome::kStored, 0};
};

// The manager's side: UPW.DAT opened and locked for one import.
class DepositFile {
 public:
  DepositFile() = default;
  ~DepositFile();
  DepositFile(const DepositFile&) = delete;
  DepositFile& operator=(const DepositFile&) = delete;

  // Opens the existing file and waits for its lock (at most `wait_ms`
  // milliseconds when not negative); 0 or the DOS error number (2 when
  // there is no file, 162 when the lock was not had in time).
  int Open(const std::string& path, long wait_ms = -1);
  // Every whole record from the first to the last, unscrambled; a trailing
  // piece shorter than a record (a door stopped in its write, whose caller
  // was never told the deposit was kept) is not read, and its length is
  // kept in dropped_bytes(). 0 or the DOS error number.
  // Records of nothing but zeros (what a power cut leaves of a record being
  // written, no deposit) are passed over and counted in zero_records().
  int ReadAll(std::vector<DepositFields>& deposits);
  size_t dropped_bytes() const { return dropped_bytes_; }
  size_t zero_records() const { return zero_records_; }
  // Whether this program may erase the file: its directory writable and
  // searchable, and not a sticky directory of someone else's file. 0 or
  // the DOS error number an erasure would give (5 access denied).
  int CheckErasable() const;
  // The number of whole records that are deposits (the trailing piece's
  // length kept in dropped_bytes(), the zero records counted in
  // zero_records()), or -(DOS error).
  long long WholeRecords();
  // The next at most `most` whole records (from the first after Open), so
  // that a file of any size is read in bounded memory; `deposits` is empty
  // at the end. 0 or the DOS error number.
  int ReadBlock(std::vector<DepositFields>& deposits, size_t most);
  // The same records as they lie in the file (scrambled), for a reader that
  // takes their fields in place.
  int ReadRecords(std::vector<DepositRecord>& records, size_t most);
  // For a file of other fixed-size records (UPW.SEA): the bytes of the
  // next at most `most` whole records of `record_size` bytes, zero records
  // among them; empty at the end, when the trailing piece's length is kept
  // in dropped_bytes(). 0 or the DOS error number.
  int ReadRecordBytes(std::vector<uint8_t>& bytes, size_t record_size, size_t most);
  // Erases the file while the lock is still held, then closes it. 0 or the
  // DOS error number; when the erasure fails the file stays open and
  // locked (for Empty, or Close).
  int Erase();
  // Cuts the file to nothing while the lock is still held, synced, then
  // closes it: for a file that could not be erased, so that its deposits
  // are never imported twice. 0 or the DOS error number.
  int Empty();
  // Releases the lock and closes without erasing.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
  size_t dropped_bytes_ = 0;
  size_t zero_records_ = 0;
  off_t next_ = 0;  // where ReadBlock goes on
};

// The door's deposit: directory + "UPW.DAT" gets the record of the four
// fields, dated today.
AppendResult AppendDeposit(const std::string& directory, const std::string& name,
                           const std::string& voice, const std::string& maiden,
                           const std::string& password);
