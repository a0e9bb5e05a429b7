#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/field.h"
#include "platform/base/dos_file.h"
#include "platform/base/file_replacement.h"

// One open dBASE table file: its header, field table and record buffer.
// Reports its failures to the one error handler and returns false.
//
// What a crash or a power cut at any moment leaves (the crash invariants):
//   1. The table opens.
//   2. It holds its records as before the operation (an edit, a pack, a
//      zap) or as after it; once a flush, a pack or a zap has returned, as
//      after it. Packs and zaps write a new file and put it in the table's
//      place (dos::FileReplacement); a flush syncs the file.
//   3. Records appended and flushed are counted; records appended and not
//      yet flushed are either missing or found and counted at the next open.
//   4. A file that ends inside the records its header counts opens with
//      the whole records it holds; a torn one after them is not counted.
namespace dbf {

// The field list of a table file as CreateDBF writes it: the header,
// descriptors and terminator. Reports 211 for a bad definition.
bool BuildTableHeader(const std::vector<FieldDef>& defs, std::vector<uint8_t>& header);

// "DBF" added when the last path component has no extension; made absolute.
std::string TablePath(const std::string& name, const std::string& extension);
// The path with its file's extension replaced (or added). Packs, zaps and
// index builds write their new file under such a name (".$DB", ".$IX") and
// rename it into place, so the file on disk is always the old or the new one.
std::string WithExtension(const std::string& path, const std::string& extension);

class TableFile {
 public:
  enum class State { kClean, kModified, kAppended };

  // Opens and checks the table; `record_variable_size` must match its
  // fields. On failure nothing stays open.
  bool Open(const std::string& path, size_t record_variable_size, RecordHook encode,
            RecordHook decode);
  bool IsOpen() const { return file_.IsOpen(); }

  bool Get(long r);  // record r into the buffer, decoded
  // The same for a walk in record order: read many records at a time. What
  // it read ahead is dropped by DropAhead(), before anything is written.
  bool GetAhead(long r);
  void DropAhead();
  bool Put(long r);            // the buffer as record r; beyond the count appends
  bool SetFlag(uint8_t flag);  // byte 0 of the current record, one byte written
  // Appends `n` records given plain (not yet encoded), back to back, in one
  // write; the last becomes the current record and the buffer holds it.
  // They are encoded in place: `records` holds them as stored afterwards.
  bool AppendRecords(uint8_t* records, long n);

  // The table as it stands before an append, to take the append back
  // when a write of it fails (a full disk): the count, the header's first
  // bytes and everything from the end of the counted records to the end of
  // the file (a flushed table's end-of-file byte).
  struct AppendMark {
    long count = 0;
    long current = 0;
    long header_count = 0;
    State state = State::kClean;
    int update_month = 0, update_day = 0, update_year = 0;
    long long size = 0;
    uint8_t header[8] = {};
    std::vector<uint8_t> tail;
  };
  bool MarkForAppend(AppendMark& mark);
  // The file cut back to the mark, its old header and tail written back
  // and synced: as it was before the append. 0 or the DOS error number;
  // reports nothing (the failure that called for it is reported).
  int TakeBackAppend(const AppendMark& mark);
  bool Flush();
  bool Close();

  // Copies the kept records into a fresh file beside the table and puts it
  // in the table's place. `examine` is asked before each record and returns
  // false to abort; an aborted pack leaves the table untouched.
  // `before_replace` runs just before the packed file takes the table's place.
  bool Pack(const std::function<bool()>& keep_going, const std::function<void()>& before_replace,
            bool& aborted);
  bool Zap(const std::function<void()>& before_replace);

  // Reads `n` whole raw records starting at r into `out` (decoded), for
  // building indexes quickly.
  bool ReadRecords(long first, long n, std::vector<uint8_t>& out);

  const std::string& path() const { return path_; }
  const std::vector<Field>& fields() const { return fields_; }
  long count() const { return count_; }
  // The count the header on disk holds; differs from count() until the
  // next flush after records were found behind it or missing from the file.
  long header_count() const { return header_count_; }
  long current() const { return current_; }
  void set_current(long r) { current_ = r; }
  size_t record_length() const { return record_length_; }
  // The record in the buffer carries the deletion flag.
  bool IsFlagged() const { return dbf::IsFlagged(buffer_.data()); }
  uint8_t* buffer() { return buffer_.data(); }
  const uint8_t* buffer() const { return buffer_.data(); }
  State state() const { return state_; }
  // Last update as month, day and year byte.
  int update_month() const { return update_month_; }
  int update_day() const { return update_day_; }
  int update_year() const { return update_year_; }
  bool dbase2() const { return dbase2_; }

  void Decode(uint8_t* record) const;
  void Encode(uint8_t* record) const;

 private:
  bool ReadDbase3Header(const uint8_t* prolog, const std::string& file_name);
  bool ReadDbase2Header(const std::string& file_name);
  bool TakeDescriptor(const uint8_t* descriptor, size_t length_at, size_t decimals_at);
  void CountUnflushedRecords();
  void CountOnlyWholeRecords();
  void PutHeaderFields(uint8_t* header) const;  // version, today, count
  bool WriteHeader();
  void MarkWrittenToday();
  int ReplaceWith(dos::FileReplacement& replacement);  // then reopens the table
  void Fail();

  dos::File file_;
  std::string path_;
  std::vector<Field> fields_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> ahead_;  // records read ahead from ahead_first_ on
  long ahead_first_ = 0, ahead_count_ = 0;
  RecordHook encode_ = nullptr;
  RecordHook decode_ = nullptr;
  uint8_t version_ = 3;
  bool dbase2_ = false;
  long count_ = 0;
  long header_count_ = 0;
  long header_length_ = 0;
  size_t record_length_ = 0;
  long current_ = 0;
  int update_month_ = 0, update_day_ = 0, update_year_ = 0;
  State state_ = State::kClean;
};

}  // namespace dbf
