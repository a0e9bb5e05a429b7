// The manager's files: UPW.DAT from the doors, GTV.CFG, the table GTV.DBF,
// its index files and the usage log the viewer shows.
#include <string>
#include <vector>

#include "manager/common/config_file.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/record_variable.h"
#include "manager/deposits/deposit_keys.h"
#include "manager/deposits/import_mapping.h"
#include "manager/deposits/record_scramble.h"
#include "manager/log/log_lines.h"
#include "manager/log/log_view_state.h"
#include "platform/base/error_handler.h"
#include "platform/base/little_endian.h"
#include "platform/toolkit/line_store.h"
#include "shared/deposit_file.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// The codes an open of a damaged table or index may end with: short reads,
// not a table, bad field, size mismatch, memory, encrypted table, and the
// first record missing or cut short; for an index corrupted, version and
// key length.
const std::set<int> kTableOpenCodes = {100, 210, 211, 212, 213, 216, 217, 229};
const std::set<int> kIndexOpenCodes = {100, 216, 217, 222, 223};

// Steps through a table in whatever order controls, never further than
// `limit` steps; true when it reached an end.
bool Walk(long step, long limit) {
  for (long i = 0; i < limit; ++i) {
    if (step > 0 ? dbf::Eof() : dbf::Bof()) return true;
    if (!dbf::SKIP(step)) return true;
  }
  return step > 0 ? dbf::Eof() : dbf::Bof();
}

// What the manager does to an open table: every record read both ways,
// one rewritten, flagged and packed away, one appended, then closed.
void ExerciseTable(long walk_limit) {
  dbf::GoTop();
  Walk(1, walk_limit);
  dbf::GoBottom();
  Walk(-1, walk_limit);
  if (dbf::RecCount() > 0 && dbf::GO(1)) {
    dbf::Replace();
    dbf::DeleteRec();
    dbf::RecallRec();
  }
  dbf::ClearRecord();
  dbf::Append();
  dbf::DeleteRec();
  dbf::PACK();
  dbf::FlushFile();
  dbf::CloseDbf();
}

// The record variable size the table's own header asks for, so that tables
// of any fields get past the size check; 0 when the header is too short to
// say.
size_t VariableSizeFromHeader(const std::vector<uint8_t>& file) {
  if (file.size() < 32) return 0;
  std::vector<dbf::Field> fields;
  if ((file[0] & 7) == 2) {
    for (size_t at = 8; at + 16 <= file.size() && at < 8 + 32 * 16 && file[at] != 0x0D; at += 16) {
      fields.push_back({"", static_cast<char>(file[at + 11]), file[at + 12], file[at + 15], 0});
    }
  } else {
    size_t header_length = le::U16(file.data(), 8);
    for (size_t at = 32; at + 32 <= header_length && at + 32 <= file.size(); at += 32) {
      fields.push_back({"", static_cast<char>(file[at + 11]), file[at + 16], file[at + 17], 0});
    }
  }
  return dbf::RecordVariableSize(fields);
}

void CheckOpenFailure(const std::set<int>& codes, const char* what) {
  FuzzCheck(codes.count(errors::LastError()) == 1 && !errors::LastErrorMessage().empty(),
            std::string(what) + " refused with code " + std::to_string(errors::LastError()) + ": " +
                errors::LastErrorMessage());
}

}  // namespace

void FuzzUpwDat(const uint8_t* data, size_t size) {
  std::string path = WriteFuzzInput("UPW.DAT", data, size);
  DepositFile file;
  if (file.Open(path) != 0) return;
  std::vector<DepositFields> deposits;
  FuzzCheck(file.ReadAll(deposits) == 0, "UPW.DAT could not be read");
  file.Close();
  // Records of zeros (a power cut's) are passed over, counted apart.
  FuzzCheck(deposits.size() + file.zero_records() == size / 96, "not every whole record was read");
  for (const DepositFields& d : deposits) {
    for (int country : {1, 49}) MapDeposit(d, DateOrder::ForCountry(country));
  }
  // The import's record made straight from the deposit's bytes, and its
  // keys, against the record variable's way: mapped, then stored by the
  // table by GTV.DBF's fields.
  std::vector<dbf::Field> fields;
  for (const table_record::FieldLayout& f : table_record::kFields)
    fields.push_back({f.name, f.type, f.length, 0, static_cast<int>(f.stored_offset)});
  DepositFile raw;
  if (raw.Open(path) != 0) return;
  std::vector<DepositRecord> records;
  FuzzCheck(raw.ReadRecords(records, size / 96 + 1) == 0, "UPW.DAT's records could not be read");
  raw.Close();
  FuzzCheck(records.size() == deposits.size(), "the records read differ from the deposits read");
  const DateOrder was = dbf::CurrentDateOrder();
  for (int country : {1, 49}) {
    const DateOrder order = DateOrder::ForCountry(country);
    dbf::SetDateOrder(order);
    DepositDates dates(order);
    for (size_t i = 0; i < records.size(); ++i) {
      std::vector<uint8_t> direct(table_record::kStoredSize), mapped(table_record::kStoredSize);
      StoreDeposit(records[i], dates, direct);
      const TableRecord variable = MapDeposit(deposits[i], order);
      dbf::VariableToRecord(fields, variable.data(), mapped.data());
      FuzzCheck(direct == mapped, "a deposit stored directly differs from its mapped record");
      for (long r : {1L, 99999L, 123456L}) {
        std::string name(kNameKeyLength, '?'), maiden(kMaidenKeyLength, '?');
        WriteNameKey(direct.data(), r, name);
        WriteMaidenKey(direct.data(), r, maiden);
        FuzzCheck(name == NameKey(variable, r) && maiden == MaidenKey(variable, r),
                  "a key made from the stored record differs from the record variable's");
      }
    }
  }
  dbf::SetDateOrder(was);
}

// A record read and written back leaves the file as it was, reserved bytes
// and anything behind the record included.
void FuzzManagerConfig(const uint8_t* data, size_t size) {
  const std::string dir = FreshFuzzDir("gtvcfg");
  const std::string path = dir + "GTV.CFG";
  const std::vector<uint8_t> original(data, data + size);
  WriteFuzzFile(path, original);
  ConfigRecord record;
  int rc = ReadConfigFile(path, record);
  FuzzCheck(rc == (size < kConfigRecordSize ? 100 : 0), "GTV.CFG read gave " + std::to_string(rc));
  if (rc != 0) return;
  FuzzCheck(WriteConfigFile(path, record) == 0, "GTV.CFG could not be written back");
  FuzzCheck(ReadFuzzFile(path) == original, "GTV.CFG changed by reading and writing back");
}

// Opened as the manager opens GTV.DBF (its 99-byte record variable, the
// scramble hook), then again with a record variable of the size the header
// asks for, so that damaged headers of any field list reach the records.
void FuzzDepositTable(const uint8_t* data, size_t size) {
  errors::QuietErrors quiet;
  errors::ClearLastError();
  const std::string dir = FreshFuzzDir("gtv_dbf");
  const std::string path = dir + "GTV.DBF";
  const std::vector<uint8_t> original(data, data + size);
  const long walk_limit = static_cast<long>(size) + 2;

  WriteFuzzFile(path, original);
  dbf::Select(1);
  TableRecord record{};
  if (dbf::USE(path, record.data(), record.size(), ScrambleRecord, ScrambleRecord)) {
    ExerciseTable(walk_limit);
  } else if (errors::LastError() != 216) {
    CheckOpenFailure(kTableOpenCodes, "GTV.DBF");
  }
  dbf::CloseAll();
  FuzzCheck(FuzzDirNames(dir) == std::set<std::string>{"GTV.DBF"}, "files beside the table");

  size_t variable_size = VariableSizeFromHeader(original);
  if (variable_size == 0 || variable_size == record.size()) return;
  WriteFuzzFile(path, original);
  errors::ClearLastError();
  std::vector<uint8_t> variable(variable_size);
  if (dbf::USE(path, variable.data(), variable.size())) {
    ExerciseTable(walk_limit);
  } else {
    CheckOpenFailure(kTableOpenCodes, "a table");
  }
  dbf::CloseAll();
  FuzzCheck(FuzzDirNames(dir) == std::set<std::string>{"GTV.DBF"}, "files beside the table");
}

// The input is pname.ind beside a small sound table of five deposits.
void FuzzDepositIndex(const uint8_t* data, size_t size) {
  errors::QuietErrors quiet;
  errors::ClearLastError();
  static TableRecord record{};
  static const std::vector<uint8_t> table = [] {
    const std::string dir = FreshFuzzDir("gtv_index-table");
    const std::string path = dir + "GTV.DBF";
    dbf::CreateDBF(path, {{"NAME", 'C', 35},
                          {"VOICE", 'C', 18},
                          {"MAIDEN", 'C', 15},
                          {"PASSWRD", 'C', 15},
                          {"ENTRYDATE", 'D', 8}});
    dbf::Select(1);
    dbf::USE(path, record.data(), record.size());
    for (const char* name : {"Baker", "Adams", "Baker", "Clark", "Able"}) {
      dbf::ClearRecord();
      SetField(record, table_record::kName, name);
      dbf::Append();
    }
    dbf::CloseDbf();
    return ReadFuzzFile(path);
  }();

  const std::string dir = FreshFuzzDir("gtv_index");
  WriteFuzzFile(dir + "GTV.DBF", table);
  WriteFuzzFile(dir + "PNAME.IND", std::vector<uint8_t>(data, data + size));
  const std::set<std::string> names = FuzzDirNames(dir);
  dbf::Select(1);
  FuzzCheck(dbf::USE(dir + "GTV.DBF", record.data(), record.size()),
            "the sound table did not open");
  auto key = [] { return NameKey(record, dbf::RecNo()); };
  if (!dbf::Set_Index_To(dir + "PNAME.IND", key, 1)) {
    CheckOpenFailure(kIndexOpenCodes, "pname.ind");
    dbf::CloseAll();
    return;
  }
  // An accepted index is a tree of at most one node per record: a walk in
  // its order that does not end is a loop the open let through.
  const long limit = 2 * dbf::RecCount() + 4;
  dbf::SET_ORDER_TO(1);
  dbf::GoTop();
  FuzzCheck(Walk(1, limit), "walking the index forwards never ends");
  dbf::GoBottom();
  FuzzCheck(Walk(-1, limit), "walking the index backwards never ends");
  for (const char* prefix : {"BAKER", "A", "ZZ", "ABLE                                   5"}) {
    dbf::FIND(prefix);
    Walk(1, limit);
  }
  if (dbf::GO(2)) {
    SetField(record, table_record::kName, "Zed");
    dbf::Replace();
  }
  dbf::ClearRecord();
  SetField(record, table_record::kName, "Miller");
  dbf::Append();
  dbf::GoTop();
  Walk(1, limit + 2);
  dbf::CloseAll();
  FuzzCheck(FuzzDirNames(dir) == names, "files beside the index");
}

// The viewer's load of GTVDUSE.LOG into a small store, then a search.
void FuzzUsageLog(const uint8_t* data, size_t size) {
  std::string path = WriteFuzzInput("GTVDUSE.LOG", data, size);
  toolkit::LineStore store(size_t{1} << 20);
  bool full = false;
  LogLoad load = LoadLogLines(path, store, [&] { full = true; });
  FuzzCheck(load.error == 0, "the log could not be read");
  FuzzCheck(load.longest <= kLogLineMax, "a line longer than 255 after tabs");
  AddFillerLines(store);
  FuzzCheck(full || store.Count() == FilledLineCount(load.lines_read), "filler lines");
  for (uint32_t n = 1; n <= store.Count(); ++n) {
    FuzzCheck(ShownLine(store, n).size() <= kLogLineMax, "a stored line longer than 255");
  }
  FindLine(store, 0, "LOGON");
}
