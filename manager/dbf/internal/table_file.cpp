/*
 * Keeps dBASE II and III tables on disk: creates them, opens them after checking the header, reads
 * and writes records numbered from 1, and rewrites a table whole to pack or empty it. Open sets
 * the field list, the lengths and count_, from which the record methods compute file offsets. The
 * hooks encode records for the disk and decode them for buffer_, leaving the deletion flag plain
 * in both. Put, AppendRecords and SetFlag write at once but leave the header to Flush or Close;
 * state_ remembers whether that needs only a new header (kModified) or a new end-of-file byte too
 * (kAppended).
 */
#include "manager/dbf/internal/table_file.h"
#include "platform/base/secret_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "manager/dbf/internal/record_variable.h"
#include "platform/base/ascii.h"
#include "platform/base/clock.h"
#include "platform/base/error_handler.h"
#include "platform/base/io_error.h"
#include "platform/base/little_endian.h"

namespace dbf {

namespace {

constexpr uint8_t kTerminator = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
// A prolog of 8 bytes, 32 descriptors of 16 bytes and one terminator: 8 + 512 + 1 = 521.
constexpr long kDbase2HeaderLength = 521;
constexpr int kDbase2Descriptors = 32;
constexpr int kDbase2DescriptorSize = 16;

bool ValidType(char t) {
  return t == 'C' || t == 'D' || t == 'F' || t == 'L' || t == 'M' || t == 'N';
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A dot counts as the start of an extension only behind the last slash: with "DBT", "/a.b/list"
// becomes "/a.b/list.DBT" and "/a/list.DBF" becomes "/a/list.DBT".
std::string WithExtension(const std::string& path, const std::string& extension) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? path.substr(0, dot) : path) + "." + extension;
}

// The extension is added only to a file name without any dot. If no absolute path can be formed,
// the name goes on to ResolvePath as it is.
std::string TablePath(const std::string& name, const std::string& extension) {
  std::string path = name;
  std::string file = FileNameOf(path);
  if (file.find('.') == std::string::npos) path += "." + extension;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (!ec) path = absolute.lexically_normal().string();
  return dos::ResolvePath(path);
}

// Lays out a 32-byte prolog, one 32-byte descriptor per field and the terminator; two fields take
// 32 * 2 + 33 = 97 bytes. The date and the record count stay 0, and CreateDBF fills in the date.
// On false the error is already reported and the header is only partly built.
bool BuildTableHeader(const std::vector<FieldDef>& defs, std::vector<uint8_t>& header) {
  const size_t count = defs.size();
  header.assign(32 * count + 33, 0);
  bool memo = false;
  size_t record_length = 1;
  for (size_t i = 0; i < count; ++i) {
    const FieldDef& def = defs[i];
    char type = ascii::Upper(def.type);
    int length = def.length;
    int decimals = 0;
    // D, L and M have fixed widths whatever the definition says, and only N and F keep their
    // decimals. An unknown type gets length 0 so that the check below rejects it.
    switch (type) {
      case 'D': length = 8; break;
      case 'L': length = 1; break;
      case 'M':
        length = 10;
        memo = true;
        break;
      case 'N':
      case 'F': decimals = def.decimals; break;
      case 'C': break;
      default: length = 0; break;
    }
    if (length <= 0 || length > 255 || decimals < 0 || decimals > 255 || count > 255) {
      errors::ReportError(errors::kBadFieldType, "Invalid dBASE field definition [CreateDBF]");
      return false;
    }
    uint8_t* d = header.data() + 32 * (i + 1);
    // Ten characters at most leave byte 10 at 0, the end mark that TakeDescriptor looks for.
    for (size_t k = 0; k < def.name.size() && k < 10; ++k) {
      d[k] = static_cast<uint8_t>(ascii::Upper(def.name[k]));
    }
    d[11] = static_cast<uint8_t>(type);
    d[16] = static_cast<uint8_t>(length);
    d[17] = static_cast<uint8_t>(decimals);
    record_length += static_cast<size_t>(length);
  }
  if (record_length > 0xFFFF) {
    errors::ReportError(errors::kBadFieldType, "Invalid dBASE field definition [CreateDBF]");
    return false;
  }
  // The low three bits are 3 in both values, which Open takes for dBASE III. The top bit says that
  // a memo file belongs to the table, and CreateDBF tests for it.
  header[0] = memo ? 0x83 : 0x03;
  le::PutU16(header.data(), 8, static_cast<uint16_t>(header.size()));
  le::PutU16(header.data(), 10, static_cast<uint16_t>(record_length));
  header.back() = kTerminator;
  return true;
}

bool CreateDBF(const std::string& name, const std::vector<FieldDef>& fields) {
  std::vector<uint8_t> bytes;
  if (!BuildTableHeader(fields, bytes)) return false;
  // Written as it stands after its first close: today's date, no records,
  // the end-of-file byte right after the terminator.
  LocalTime today = Now();
  // One byte holds the year counted from 1900, so 2024 is stored as 124.
  bytes[1] = static_cast<uint8_t>(today.year - 1900);
  bytes[2] = static_cast<uint8_t>(today.month);
  bytes[3] = static_cast<uint8_t>(today.day);
  bytes.push_back(kEndOfFile);

  // Whole or not at all, as a pack writes it: a power cut must not leave a
  // table file that does not open.
  std::string path = TablePath(name, "DBF");
  int err = dos::ReplaceFile(path, WithExtension(path, "$DB"), bytes.data(), bytes.size(),
                             dos::Access::kPrivate);
  if (err != 0) {
    errors::ReportError(err, "Error writing " + path + ". [CreateDbf]");
    return false;
  }
  if (bytes[0] == 0x83) {
    std::string memo_path = WithExtension(path, "DBT");
    // A header block of 512 bytes, whose leading number names block 1 as the next free one, and an
    // end-of-file byte behind it.
    std::vector<uint8_t> memo(513, 0);
    memo[0] = 1;
    memo[512] = kEndOfFile;
    err = dos::ReplaceFile(memo_path, WithExtension(path, "$DT"), memo.data(), memo.size(),
                           dos::Access::kPrivate);
    if (err != 0) {
      errors::ReportError(err, "Cannot create memo file " + memo_path + " [CreateDbf]");
      return false;
    }
  }
  return true;
}

// Undoes a half-finished Open. It runs before the error is reported, so the file is already closed
// when the error handler is called; path_ stays because the messages name it.
void TableFile::Fail() {
  if (file_.IsOpen()) file_.Close();
  fields_.clear();
  buffer_.clear();
  count_ = 0;
  current_ = 0;
  state_ = State::kClean;
}

// Checks the prolog, the version, the header, the record length and at last the size of the
// caller's record variable. A failed step leaves the file closed and its error reported. After
// success record 1 is current but not yet read, so buffer_ holds blanks until the first Get.
bool TableFile::Open(const std::string& path, size_t record_variable_size, RecordHook encode,
                     RecordHook decode) {
  path_ = path;
  encode_ = encode;
  decode_ = decode;
  dbase2_ = false;
  state_ = State::kClean;
  const std::string file_name = FileNameOf(path);
  int err = file_.Open(path, dos::OpenMode::kReadWrite);
  if (err != 0) {
    errors::ReportError(err, "Failure to open " + path + " [USE/OpenDbf]");
    return false;
  }
  uint8_t prolog[32];
  if (file_.ReadExact(prolog, sizeof prolog) != 0) {
    Fail();
    errors::ReportError(errors::kNotADbaseFile, path + " is not a dBASE database." + " (" +
                                                    "Prolog is less than 32 bytes" +
                                                    ") [USE/OpenDBF]");
    return false;
  }
  version_ = prolog[0];
  // The low three bits tell the version: 0x03 and 0x83 both give 3, 0x02 gives 2.
  int kind = version_ & 0x07;
  if (kind != 2 && kind != 3) {
    Fail();
    errors::ReportError(errors::kNotADbaseFile, path + " is not a dBASE database." + "(" +
                                                    "Invalid version byte" + ")+ [USE/OpenDBF]");
    return false;
  }
  bool ok = kind == 2 ? ReadDbase2Header(file_name) : ReadDbase3Header(prolog, file_name);
  if (!ok) return false;

  // Every record holds at least its deletion flag; a length of 0 would put
  // all records at one offset.
  if (record_length_ == 0) {
    Fail();
    errors::ReportError(errors::kNotADbaseFile, path + " is not a dBASE database." + " (" +
                                                    "Invalid record length" + ") [USE/OpenDBF]");
    return false;
  }
  // The record variable conversions go by the field list alone and never learn the size of the
  // caller's variable, so a mismatch let through here would make them run past it.
  size_t needed = RecordVariableSize(fields_);
  if (needed != record_variable_size) {
    Fail();
    errors::ReportError(errors::kInvalidSize,
                        "Database record/buffer size mismatch: " + path + " [USE]" + "\n\r" +
                            "Record Size=" + std::to_string(needed) +
                            ", Buffer Size=" + std::to_string(record_variable_size));
    return false;
  }
  // The buffer covers every field even when the stored record length is
  // shorter than the fields claim, so a damaged header cannot make the
  // record variable conversions read past it.
  size_t span = 1;
  for (const Field& f : fields_) span = std::max(span, static_cast<size_t>(f.offset + f.length));
  buffer_.assign(std::max(span, record_length_), ' ');
  scratch_.assign(buffer_.size(), ' ');
  // Taken before the two corrections below, so header_count_ keeps the count that stands on disk.
  header_count_ = count_;
  // The first call lowers a count that is too high, the second raises one that is too low. After a
  // lowering no further whole record fits in the file, so the second finds nothing to add.
  CountOnlyWholeRecords();
  CountUnflushedRecords();
  current_ = 1;
  return true;
}

bool TableFile::ReadDbase3Header(const uint8_t* prolog, const std::string& file_name) {
  // This bit marks a dBASE IV memo, as in 0x8B, whose low three bits also give 3 and so pass the
  // check in Open.
  if (version_ & 0x08) {
    Fail();
    errors::ReportError(errors::kDbase4Memo, path_ + " [Use/OpenDbf]");
    return false;
  }
  update_year_ = prolog[1];
  update_month_ = prolog[2];
  update_day_ = prolog[3];
  count_ = static_cast<long>(le::U32(prolog, 4));
  header_length_ = le::U16(prolog, 8);
  record_length_ = le::U16(prolog, 10);
  // A header of 97 bytes gives 65 / 32 = 2 fields; the division drops the terminator byte.
  long field_count = (header_length_ - 32) / 32;
  if (header_length_ < 32 || field_count < 1 || field_count > 255) {
    Fail();
    errors::ReportError(errors::kNotADbaseFile, file_name + " is not a dBASE database." + " (" +
                                                    "Number of fields is out of range" +
                                                    ") [Use/OpenDbf]");
    return false;
  }
  std::vector<uint8_t> area(static_cast<size_t>(header_length_ - 32));
  if (file_.ReadExact(area.data(), area.size()) != 0) {
    Fail();
    errors::ReportError(dos::kDiskReadError, "Error reading " + path_ + " [Use/OpenDbf]");
    return false;
  }
  fields_.clear();
  for (long i = 0; i < field_count; ++i) {
    if (!TakeDescriptor(area.data() + 32 * i, 16, 17)) return false;
  }
  return true;
}

bool TableFile::ReadDbase2Header(const std::string& file_name) {
  dbase2_ = true;
  std::vector<uint8_t> header(kDbase2HeaderLength);
  // Open has already read the first 32 bytes, so the whole header is read again from the start.
  if (file_.Seek(0) != 0 || file_.ReadExact(header.data(), header.size()) != 0) {
    Fail();
    errors::ReportError(errors::kNotADbaseFile, path_ + " is not a dBASE database." + "(" +
                                                    "Header is less than 521 bytes" +
                                                    ") [Use/OpenDBF]");
    return false;
  }
  // The fields are counted by finding the terminator where the next descriptor would begin.
  int field_count = -1;
  for (int i = 0; i < kDbase2Descriptors; ++i) {
    if (header[8 + kDbase2DescriptorSize * i] == kTerminator) {
      field_count = i;
      break;
    }
  }
  if (field_count < 0) {
    Fail();
    errors::ReportError(errors::kNotADbaseFile, file_name + " is not a dBASE database." + "(" +
                                                    "Number of fields is out of range" +
                                                    ") [Use/OpenDbf]");
    return false;
  }
  count_ = le::U16(header.data(), 1);
  update_month_ = header[3];
  update_day_ = header[4];
  update_year_ = header[5];
  record_length_ = le::U16(header.data(), 6);
  header_length_ = kDbase2HeaderLength;
  fields_.clear();
  for (int i = 0; i < field_count; ++i) {
    if (!TakeDescriptor(header.data() + 8 + kDbase2DescriptorSize * i, 12, 15)) return false;
  }
  return true;
}

// One field descriptor: the name up to its first 0x00 (at most 11
// characters) and the type at 11 in both dBASE versions; length and
// decimals where the version keeps them. Fields follow each other in the
// record from offset 1, after the deletion flag.
bool TableFile::TakeDescriptor(const uint8_t* d, size_t length_at, size_t decimals_at) {
  Field f;
  for (int k = 0; k < 11 && d[k] != 0; ++k) f.name += static_cast<char>(d[k]);
  f.type = static_cast<char>(d[11]);
  f.length = d[length_at];
  f.decimals = d[decimals_at];
  if (!ValidType(f.type)) {
    Fail();
    errors::ReportError(errors::kBadFieldType, "Field: " + f.name + " [" + std::string(1, f.type) +
                                                   "] in " + path_ + " is not a valid field type");
    return false;
  }
  // Fields of length 10 and 8 lie at 1 and 11, so a third one starts at 19.
  f.offset = fields_.empty() ? 1 : fields_.back().offset + fields_.back().length;
  fields_.push_back(f);
  return true;
}

// Records appended in a run that ended without a flush lie behind the
// counted ones, each starting with its deletion flag where a flushed table
// has its end-of-file byte. They are counted in again here; the corrected
// header reaches the disk at the next flush.
void TableFile::CountUnflushedRecords() {
  if (record_length_ == 0) return;
  long long size = file_.Size();
  if (size < 0) return;
  long found = 0;
  for (;;) {
    // With a header of 97 bytes, records of 20 bytes and a count of 3, the first candidate starts
    // at 97 + 60 = 157.
    long long at = header_length_ + static_cast<long long>(count_ + found) * record_length_;
    if (at + static_cast<long long>(record_length_) > size) break;
    uint8_t flag = 0;
    // The flag can be tested as read, since the hooks leave it plain. A read error ends the search
    // but keeps what was found so far.
    if (file_.Seek(at) != 0 || file_.ReadExact(&flag, 1) != 0) break;
    if (flag != kNotFlagged && flag != kFlagged) break;
    ++found;
  }
  if (found > 0) {
    count_ += found;
    state_ = State::kAppended;
  }
}

// A file that ends inside the records its header counts (cut short, or a
// header that counts too many) holds only its whole records: they are the
// table, a torn one after them is not counted (the next append writes over
// it), and the header is corrected at the next flush. Writing behind the
// end instead would fill the gap with zeros and count them as records.
void TableFile::CountOnlyWholeRecords() {
  long long size = file_.Size();
  if (size < 0 || record_length_ == 0) return;
  long long room = std::max<long long>(0, size - header_length_);
  // A file of 150 bytes with a 97-byte header and 20-byte records has room for 53 bytes, which is
  // 2 whole records; a header count of 3 drops to 2.
  long long whole = room / static_cast<long long>(record_length_);
  if (whole >= count_) return;
  count_ = static_cast<long>(whole);
  // With kModified, unlike kAppended, WriteHeader corrects the count and leaves the bytes behind
  // the last whole record alone.
  state_ = State::kModified;
}

void TableFile::Decode(uint8_t* record) const {
  // Byte 0 is passed over, so the deletion flag is plain on disk too. SetFlag,
  // CountUnflushedRecords and Pack depend on this, as they write or test the flag without
  // decoding. A hook works in place and must keep the length.
  if (decode_ != nullptr && record_length_ > 1) decode_(record + 1, record_length_ - 1);
}

void TableFile::Encode(uint8_t* record) const {
  if (encode_ != nullptr && record_length_ > 1) encode_(record + 1, record_length_ - 1);
}

// Reads and decodes in scratch_ and copies only after success, so a failed read leaves buffer_ and
// current_ on the record they had.
bool TableFile::Get(long r) {
  if (r < 1 || r > count_) {
    errors::ReportError(errors::kBeyondRange, "Invalid record number = " + std::to_string(r) +
                                                  " (" + path_ + ")  [GetDbfRecord]");
    return false;
  }
  long long at = header_length_ + static_cast<long long>(r - 1) * record_length_;
  int err = file_.Seek(at);
  if (err == 0) err = file_.ReadExact(scratch_.data(), record_length_);
  if (err != 0) {
    errors::ReportError(err == dos::kDiskReadError ? errors::kUnexpectedEnd : err,
                        "File:  " + path_ + "  [GetDbfRecord]");
    return false;
  }
  Decode(scratch_.data());
  std::memcpy(buffer_.data(), scratch_.data(), record_length_);
  current_ = r;
  return true;
}

// Serves reads in ascending order: a miss loads up to 64 KiB of records from r on, and the calls
// that follow are answered from memory. The block keeps the records as stored on disk, as they
// were when it was loaded; decoding happens in scratch_, one record at a time.
bool TableFile::GetAhead(long r) {
  if (r < ahead_first_ || r >= ahead_first_ + ahead_count_) {
    if (r < 1 || r > count_) return Get(r);
    constexpr size_t kAheadBytes = size_t{64} << 10;
    // Records of 100 bytes give 65536 / 100 = 655 per block, or fewer near the end of the table.
    const long n = std::min<long>(
        count_ - r + 1, std::max<long>(1, static_cast<long>(kAheadBytes / record_length_)));
    ahead_.resize(static_cast<size_t>(n) * record_length_);
    // Emptied before the read, so that after a failure the old range cannot vouch for bytes
    // already overwritten.
    ahead_count_ = 0;
    int err = file_.Seek(header_length_ + static_cast<long long>(r - 1) * record_length_);
    if (err == 0) err = file_.ReadExact(ahead_.data(), ahead_.size());
    // A later record in the block may be what failed, so Get tries r alone.
    if (err != 0) return Get(r);  // reported there, as any read of the record
    ahead_first_ = r;
    ahead_count_ = n;
  }
  std::memcpy(scratch_.data(),
              ahead_.data() + static_cast<size_t>(r - ahead_first_) * record_length_,
              record_length_);
  Decode(scratch_.data());
  std::memcpy(buffer_.data(), scratch_.data(), record_length_);
  current_ = r;
  return true;
}

void TableFile::DropAhead() {
  // The swap gives the memory back, which clear() would keep. The next GetAhead then reads from
  // disk again.
  std::vector<uint8_t>().swap(ahead_);
  ahead_first_ = ahead_count_ = 0;
}

bool TableFile::Put(long r) {
  if (r < 1) {
    errors::ReportError(errors::kBeyondRange, "Invalid record number = " + std::to_string(r) +
                                                  " (" + path_ + ")  [PutDbfRecord]");
    return false;
  }
  bool append = r > count_;
  // Whatever number beyond the end is asked for, the record goes right behind the last one: with 5
  // records, Put(99) writes record 6.
  if (append) r = count_ + 1;
  long long at = header_length_ + static_cast<long long>(r - 1) * record_length_;
  // A damaged header may count records the file does not hold; writing
  // there would leave a gap of any size in front of the record.
  long long size = file_.Size();
  // An offset equal to the size is allowed: it is an append to a file that has no end-of-file
  // byte.
  if (size >= 0 && at > size) {
    errors::ReportError(errors::kUnexpectedEnd,
                        "File:  " + path_ + " [Replace/Append/PutDbfRecord]");
    return false;
  }
  // Size() hands back a failure as a negated error code.
  int err = size < 0 ? static_cast<int>(-size) : file_.Seek(at);
  if (err == 0) {
    // Encoded in place for the write and decoded again even if the write failed, so the caller
    // finds buffer_ plain either way.
    Encode(buffer_.data());
    err = file_.WriteAll(buffer_.data(), record_length_);
    Decode(buffer_.data());
  }
  if (err != 0) {
    errors::ReportError(err, "File:  " + path_ + " [Replace/Append/PutDbfRecord]");
    return false;
  }
  // The count grows only once the record is written. A later change to an existing record must not
  // turn kAppended into kModified, or WriteHeader would leave out the new end-of-file byte.
  if (append) {
    count_ = r;
    state_ = State::kAppended;
  } else if (state_ == State::kClean) {
    state_ = State::kModified;
  }
  current_ = r;
  return true;
}

// Writes n records behind the last one in a single write. The caller's array is encoded in place
// and stays so, even on failure, so it must not be used as plain records afterwards.
bool TableFile::AppendRecords(uint8_t* records, long n) {
  if (n <= 0) return true;
  const size_t bytes = static_cast<size_t>(n) * record_length_;
  // The last one plain in the buffer; all encoded where they lie, without
  // a copy of them all.
  std::memcpy(buffer_.data(), records + bytes - record_length_, record_length_);
  for (long i = 0; i < n; ++i) Encode(records + static_cast<size_t>(i) * record_length_);
  long long at = header_length_ + static_cast<long long>(count_) * record_length_;
  int err = file_.Seek(at);
  if (err == 0) err = file_.WriteAll(records, bytes);
  if (err != 0) {
    errors::ReportError(err, "File:  " + path_ + " [Replace/Append/PutDbfRecord]");
    return false;
  }
  count_ += n;
  current_ = count_;
  state_ = State::kAppended;
  return true;
}

// Saves what an append changes, so that TakeBackAppend can restore it: the counts, the state, the
// date, the start of the header and everything behind the last counted record, normally just the
// end-of-file byte. It has to be called before the first record is appended.
bool TableFile::MarkForAppend(AppendMark& mark) {
  mark.count = count_;
  mark.current = current_;
  mark.header_count = header_count_;
  mark.state = state_;
  mark.update_month = update_month_;
  mark.update_day = update_day_;
  mark.update_year = update_year_;
  mark.size = file_.Size();
  const long long end = header_length_ + static_cast<long long>(count_) * record_length_;
  int err = mark.size < 0 ? static_cast<int>(-mark.size) : file_.Seek(0);
  if (err == 0) err = file_.ReadExact(mark.header, sizeof mark.header);
  mark.tail.assign(static_cast<size_t>(std::max<long long>(0, mark.size - end)), 0);
  if (err == 0 && !mark.tail.empty()) err = file_.Seek(end);
  if (err == 0 && !mark.tail.empty()) err = file_.ReadExact(mark.tail.data(), mark.tail.size());
  if (err != 0) {
    errors::ReportError(err == dos::kDiskReadError ? errors::kUnexpectedEnd : err,
                        "File:  " + path_ + "  [Append]");
    return false;
  }
  return true;
}

// Cuts the file first, so the added records are gone even if a later step fails; Open can then
// correct a count left too high. A file step runs only while err is 0, but the fields in memory
// are restored in any case. The first error is returned, not reported.
int TableFile::TakeBackAppend(const AppendMark& mark) {
  const long long end = header_length_ + static_cast<long long>(mark.count) * record_length_;
  int err = file_.Truncate(end);
  if (err == 0) err = file_.Seek(0);
  if (err == 0) err = file_.WriteAll(mark.header, sizeof mark.header);
  if (err == 0 && !mark.tail.empty()) err = file_.Seek(end);
  if (err == 0 && !mark.tail.empty()) err = file_.WriteAll(mark.tail.data(), mark.tail.size());
  if (err == 0 && file_.Sync() != 0) err = errors::kCannotDuplicateHandle;
  count_ = mark.count;
  current_ = mark.current;
  header_count_ = mark.header_count;
  state_ = mark.state;
  update_month_ = mark.update_month;
  update_day_ = mark.update_day;
  update_year_ = mark.update_year;
  return err;
}

// Writes the one flag byte, so other changes made in buffer_ are not saved by it. Without a
// current record in range, as in an empty table, only buffer_ is marked and the call succeeds.
bool TableFile::SetFlag(uint8_t flag) {
  buffer_[0] = flag;
  if (current_ < 1 || current_ > count_) return true;
  long long at = header_length_ + static_cast<long long>(current_ - 1) * record_length_;
  int err = file_.Seek(at);
  if (err == 0) err = file_.WriteAll(&flag, 1);
  if (err != 0) {
    errors::ReportError(err, "File:  " + path_ + " [DeleteRec/RecallRec]");
    return false;
  }
  if (state_ == State::kClean) state_ = State::kModified;
  return true;
}

// Sets only the version, the date and the count: bytes 0-5 for dBASE II, 0-7 for dBASE III. The
// lengths and descriptors are not touched, so callers can pass a short array as well as a whole
// header read from disk.
void TableFile::PutHeaderFields(uint8_t* header) const {
  LocalTime today = Now();
  header[0] = version_;
  if (dbase2_) {
    le::PutU16(header, 1, static_cast<uint16_t>(count_));
    header[3] = static_cast<uint8_t>(today.month);
    header[4] = static_cast<uint8_t>(today.day);
    header[5] = static_cast<uint8_t>(today.year - 1900);
  } else {
    header[1] = static_cast<uint8_t>(today.year - 1900);
    header[2] = static_cast<uint8_t>(today.month);
    header[3] = static_cast<uint8_t>(today.day);
    le::PutU32(header, 4, static_cast<uint32_t>(count_));
  }
}

// The header on disk now carries today's date and the count: the table is clean.
void TableFile::MarkWrittenToday() {
  LocalTime today = Now();
  update_year_ = today.year - 1900;
  update_month_ = today.month;
  update_day_ = today.day;
  header_count_ = count_;
  state_ = State::kClean;
}

bool TableFile::WriteHeader() {
  uint8_t header[8] = {};
  if (dbase2_) {
    // bytes 6-7 hold the record length, which stays as it is
    le::PutU16(header, 6, static_cast<uint16_t>(record_length_));
  }
  PutHeaderFields(header);
  int err = file_.Seek(0);
  if (err == 0) err = file_.WriteAll(header, dbase2_ ? 6 : 8);
  // Only an append moves the end of the table; after other changes the end of the file is left as
  // it is.
  if (err == 0 && state_ == State::kAppended) {
    long long end = header_length_ + static_cast<long long>(count_) * record_length_;
    const uint8_t eof = kEndOfFile;
    err = file_.Seek(end);
    if (err == 0) err = file_.WriteAll(&eof, 1);
    // A record cut short by a crash behind the last whole one goes.
    if (err == 0 && file_.Size() > end + 1) err = file_.Truncate(end + 1);
  }
  if (err != 0) {
    errors::ReportError(err, "File:  " + path_ + " [FlushFile]");
    return false;
  }
  MarkWrittenToday();
  return true;
}

bool TableFile::Flush() {
  if (!file_.IsOpen()) return true;
  // Appended records reach the disk before the header that counts them: a
  // disk that reorders the writes between two syncs could otherwise keep
  // the new count and lose the records, which would then open as records
  // of zeros. (A table in memory is sealed whole at the one sync below.)
  bool synced = state_ != State::kAppended || file_.InMemory() || file_.Sync() == 0;
  // WriteHeader has reported its own error. If the sync before it failed, the header is not
  // written and state_ stays, so a later Flush tries again.
  if (synced && state_ != State::kClean && !WriteHeader()) return false;
  if (!synced || file_.Sync() != 0) {
    errors::ReportError(errors::kCannotDuplicateHandle, "Unable to flush file [FlushFile]");
    return false;
  }
  return true;
}

// The file is closed and the memory cleared even when the flush fails. An error from closing is
// reported only if nothing failed before it.
bool TableFile::Close() {
  if (!file_.IsOpen()) return true;
  bool ok = true;
  if (state_ != State::kClean) {
    ok = Flush();
  }
  int err = file_.Close();
  if (ok && err != 0) {
    errors::ReportError(err, "File:  " + path_ + " [CloseDbf(" + path_ + ")]");
    ok = false;
  }
  fields_.clear();
  // The buffers held plain records (the decode hook works in place).
  for (std::vector<uint8_t>* bytes : {&buffer_, &scratch_, &ahead_}) {
    secret::Wipe(bytes->data(), bytes->size());
    bytes->clear();
  }
  count_ = 0;
  current_ = 0;
  state_ = State::kClean;
  return ok;
}

// Reads n records from number first on and decodes them in out, leaving buffer_ and current_
// alone. The range is not checked against count_: the caller must keep first at 1 or more, n at 0
// or more, and both within the table.
bool TableFile::ReadRecords(long first, long n, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(n) * record_length_);
  if (n == 0) return true;
  long long at = header_length_ + static_cast<long long>(first - 1) * record_length_;
  int err = file_.Seek(at);
  if (err == 0) err = file_.ReadExact(out.data(), out.size());
  if (err != 0) {
    errors::ReportError(err == dos::kDiskReadError ? errors::kUnexpectedEnd : err,
                        "File:  " + path_ + "  [GetDbfRecord]");
    return false;
  }
  for (long i = 0; i < n; ++i) Decode(out.data() + static_cast<size_t>(i) * record_length_);
  return true;
}

// Installs before closing, so a failed install returns with file_ still open. After a success
// file_ has to be opened again to reach the new contents under the same path.
int TableFile::ReplaceWith(dos::FileReplacement& replacement) {
  if (int err = replacement.Install()) return err;
  file_.Close();
  return file_.Open(path_, dos::OpenMode::kReadWrite);
}

// Copies the records without a deletion flag, in their order, to a new file that takes the table's
// place only when it is complete. If keep_going returns false, the new file is discarded and the
// result is true with aborted set; a result of false means a reported error. before_replace runs
// just before the exchange, and not after an abort or a failed copy.
bool TableFile::Pack(const std::function<bool()>& keep_going,
                     const std::function<void()>& before_replace, bool& aborted) {
  aborted = false;
  const std::string failure = "Error packing " + path_;
  std::vector<uint8_t> header(static_cast<size_t>(header_length_));
  int err = file_.Seek(0);
  if (err == 0) err = file_.ReadExact(header.data(), header.size());
  if (err != 0) {
    errors::ReportError(err, failure);
    return false;
  }
  dos::FileReplacement packed;
  err = packed.Create(path_, WithExtension(path_, "$DB"), dos::Access::kPrivate);
  dos::File& out = packed.file();
  // Carries the field descriptors over and holds the place; the leading bytes are written again
  // once the number of kept records is known.
  if (err == 0) err = out.WriteAll(header.data(), header.size());

  // The records are read and written in blocks; only the kept ones go out.
  const long block =
      std::max<long>(1, static_cast<long>((1 << 18) / std::max<size_t>(1, record_length_)));
  std::vector<uint8_t> in;
  std::vector<uint8_t> kept_bytes;
  long kept = 0;
  for (long first = 1; err == 0 && first <= count_; first += block) {
    long n = std::min(block, count_ - first + 1);
    in.resize(static_cast<size_t>(n) * record_length_);
    err = file_.Seek(header_length_ + static_cast<long long>(first - 1) * record_length_);
    if (err == 0) err = file_.ReadExact(in.data(), in.size());
    if (err != 0) break;
    kept_bytes.clear();
    for (long i = 0; i < n; ++i) {
      if (keep_going && !keep_going()) {
        aborted = true;
        break;
      }
      const uint8_t* rec = in.data() + static_cast<size_t>(i) * record_length_;
      // Byte 0 is plain on disk, so the test needs no decoding and the kept records are copied in
      // their encoded form.
      if (dbf::IsFlagged(rec)) continue;
      kept_bytes.insert(kept_bytes.end(), rec, rec + record_length_);
      ++kept;
    }
    if (aborted) break;
    err = out.WriteAll(kept_bytes.data(), kept_bytes.size());
  }
  if (aborted || err != 0) {
    packed.Discard();
    if (err != 0) {
      errors::ReportError(err, failure);
      return false;
    }
    return true;
  }
  const long old_count = count_;
  // PutHeaderFields takes the count from count_, so it is set before the exchange; each failure
  // below puts old_count back.
  count_ = kept;
  const uint8_t eof = kEndOfFile;
  uint8_t fields[8] = {};
  if (dbase2_) le::PutU16(fields, 6, static_cast<uint16_t>(record_length_));
  PutHeaderFields(fields);
  err = out.WriteAll(&eof, 1);
  if (err == 0) err = out.Seek(0);
  if (err == 0) err = out.WriteAll(fields, dbase2_ ? 6 : 8);
  if (err == 0) err = packed.Finish();
  if (err != 0) {
    count_ = old_count;
    packed.Discard();
    errors::ReportError(err, failure);
    return false;
  }
  if (before_replace) before_replace();
  if (int replace_err = ReplaceWith(packed)) {
    count_ = old_count;
    packed.Discard();
    errors::ReportError(replace_err, failure);
    return false;
  }
  MarkWrittenToday();
  return true;
}

// Works like Pack, but the new file is only the old header, with its field descriptors, a count of
// 0 and the end-of-file byte right behind it. On failure count_ is put back.
bool TableFile::Zap(const std::function<void()>& before_replace) {
  const std::string failure = "Error zapping " + path_;
  std::vector<uint8_t> header(static_cast<size_t>(header_length_));
  int err = file_.Seek(0);
  if (err == 0) err = file_.ReadExact(header.data(), header.size());
  const long old_count = count_;
  count_ = 0;
  if (err == 0) {
    if (dbase2_) le::PutU16(header.data(), 6, static_cast<uint16_t>(record_length_));
    PutHeaderFields(header.data());
    header.push_back(kEndOfFile);
  }
  dos::FileReplacement zapped;
  if (err == 0) err = zapped.Create(path_, WithExtension(path_, "$DB"), dos::Access::kPrivate);
  if (err == 0) err = zapped.file().WriteAll(header.data(), header.size());
  if (err == 0) err = zapped.Finish();
  if (err == 0) {
    if (before_replace) before_replace();
    err = ReplaceWith(zapped);
  }
  if (err != 0) {
    count_ = old_count;
    zapped.Discard();
    errors::ReportError(err, failure);
    return false;
  }
  MarkWrittenToday();
  // As after Open, record 1 is current even though the table is empty; Get and SetFlag compare
  // with count_ before they touch the file.
  current_ = 1;
  return true;
}

}  // namespace dbf
