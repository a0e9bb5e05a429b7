// The work areas: one open table each with its index slots, the record
// variable, the position, and the upkeep of the indexes on every write.
#include <array>
#include <cstdio>
#include <cstring>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/index_file.h"
#include "manager/dbf/internal/record_variable.h"
#include "manager/dbf/internal/table_file.h"
#include "manager/dbf/internal/work_area.h"
#include "platform/base/cp437.h"
#include "platform/base/cp437_case.h"
#include "platform/toolkit/error_handler.h"

namespace dbf {

namespace {

struct Toolkit {
  std::array<WorkArea, kWorkAreas> areas;
  int current = 1;
  bool skip_deleted = false;
  EscapeCheck escape;
  std::function<bool(const std::string&)> confirm_abort;
};

Toolkit& Kit() {
  static Toolkit kit;
  return kit;
}

// Changes to a table or an index that have not returned. A failure
// reported loud ends the program inside one; its files are then left as a
// crash leaves them (the next open counts the records in and rebuilds a
// changed index) rather than closed as if the change were whole.
int changes_under_way = 0;
struct ChangeUnderWay {
  ChangeUnderWay() { ++changes_under_way; }
  ~ChangeUnderWay() { --changes_under_way; }
  ChangeUnderWay(const ChangeUnderWay&) = delete;
  ChangeUnderWay& operator=(const ChangeUnderWay&) = delete;
};

bool NoTable(const std::string& operation) {
  toolkit::ReportError(215, "No database open in current work area [" + operation + "]");
  return false;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The index name without the option words SOUNDEX, DESCENDING and NOCACHE,
// which this toolkit accepts and ignores.
std::string WithoutOptions(const std::string& name) {
  std::string rest = TrimRight(name);
  for (;;) {
    size_t blank = rest.rfind(' ');
    if (blank == std::string::npos) break;
    std::string word = Upper(rest.substr(blank + 1));
    if (word != "SOUNDEX" && word != "DESCENDING" && word != "NOCACHE") break;
    rest = TrimRight(rest.substr(0, blank));
  }
  return rest;
}

std::string KeyLengthMessage(const IndexFile& index, const std::string& key,
                             const std::string& tail) {
  char expected[8];
  std::snprintf(expected, sizeof expected, "%3d", index.key_length());
  return std::string("Incorrect key length returned by user defined key maker.") + "\r\n" +
         "Expected Length= " + expected + "\r\n" + "Key= " + "[" + cp437::ToUtf8(key, true) + "] " +
         index.path() + tail;
}

// Where an index is open, other than in (area, slot); null when nowhere.
const WorkArea* IndexOpenElsewhere(const std::string& path, int area, int slot) {
  Toolkit& kit = Kit();
  for (int a = 0; a < kWorkAreas; ++a) {
    for (int s = 0; s < kIndexSlots; ++s) {
      const IndexSlot& open = kit.areas[static_cast<size_t>(a)].slots[static_cast<size_t>(s)];
      if (open.file.IsOpen() && open.file.path() == path && !(a + 1 == area && s + 1 == slot)) {
        return &kit.areas[static_cast<size_t>(a)];
      }
    }
  }
  return nullptr;
}

}  // namespace

WorkArea& CurrentWorkArea() { return Kit().areas[static_cast<size_t>(Kit().current - 1)]; }

// --- Loading and positioning ----------------------------------------------

bool WorkArea::RememberKeys(const std::string& tail) {
  for (IndexSlot& slot : slots) {
    if (!slot.file.IsOpen()) continue;
    std::string key = slot.key();
    if (static_cast<int>(key.size()) != slot.file.key_length()) {
      toolkit::ReportError(216, KeyLengthMessage(slot.file, key, tail));
      return false;
    }
    slot.remembered = key;
  }
  return true;
}

bool WorkArea::Load(long r) {
  if (!table.Get(r)) return false;
  RecordToVariable(table.fields(), table.buffer(), variable);
  eof = bof = false;
  return RememberKeys(" [REPLACE/APPEND]");
}

void WorkArea::SetEof() {
  table.set_current(table.count() + 1);
  ClearVariable(table.fields(), variable);
  std::memset(table.buffer(), ' ', table.record_length());
  eof = true;
  node = 0;
}

IndexSlot* WorkArea::Controlling() {
  if (order < 1 || order > kIndexSlots) return nullptr;
  IndexSlot& slot = slots[static_cast<size_t>(order - 1)];
  return slot.file.IsOpen() ? &slot : nullptr;
}

bool WorkArea::LoadNode(int32_t n) {
  IndexSlot* slot = Controlling();
  if (!Load(slot->file.node(n).record)) return false;
  node = n;
  return true;
}

// Places the controlling index on the node of the current record.
bool WorkArea::PlaceOnCurrent() {
  IndexSlot* slot = Controlling();
  node = 0;
  long r = table.current();
  if (slot == nullptr || eof || r < 1 || r > table.count()) return true;
  const std::string& key = slot->remembered;
  bool key_missing = false;
  int32_t n = slot->file.FindRecord(key, r, key_missing);
  if (n == 0) {
    std::string shown = TrimRight(key);
    toolkit::ReportError(212, (key_missing ? "Key: \"" : "Record with key: \"") +
                                  cp437::ToUtf8(shown, true) +
                                  "\" not in index: " + slot->file.path() + ". [GO]");
    return false;
  }
  node = n;
  return true;
}

bool WorkArea::Flagged() const { return variable != nullptr && variable[0] != 0; }

// --- Index upkeep -----------------------------------------------------------

bool WorkArea::InsertKeys(const std::vector<std::string>& keys, long r) {
  for (int s = 0; s < kIndexSlots; ++s) {
    IndexSlot& slot = slots[static_cast<size_t>(s)];
    if (!slot.file.IsOpen()) continue;
    if (!slot.file.Insert(keys[static_cast<size_t>(s)], r)) return false;
    slot.remembered = keys[static_cast<size_t>(s)];
    if (s + 1 == order) node = slot.file.last_inserted();
  }
  return true;
}

bool WorkArea::Close() {
  bool ok = true;
  // The table's records are on disk before the index headers that vouch
  // for them.
  if (table.IsOpen() && !table.Flush()) ok = false;
  for (IndexSlot& slot : slots) {
    if (slot.file.IsOpen() && !slot.file.Close()) ok = false;
    slot.key = nullptr;
    slot.remembered.clear();
  }
  if (table.IsOpen() && !table.Close()) ok = false;
  alias.clear();
  variable = nullptr;
  variable_size = 0;
  order = 0;
  node = 0;
  eof = bof = found = false;
  return ok;
}

// --- Work areas -------------------------------------------------------------

bool Select(int area) {
  if (area < 1 || area > kWorkAreas) {
    toolkit::ReportError(220, "Work area out of range [Select(" + std::to_string(area) + ")]");
    return false;
  }
  Kit().current = area;
  return true;
}

bool SelectAlias(const std::string& alias) {
  std::string wanted = Upper(TrimRight(alias));
  for (int a = 0; a < kWorkAreas; ++a) {
    if (Kit().areas[static_cast<size_t>(a)].table.IsOpen() &&
        Kit().areas[static_cast<size_t>(a)].alias == wanted) {
      Kit().current = a + 1;
      return true;
    }
  }
  toolkit::ReportError(215, "Alias not found: " + alias + " [SelectAlias]");
  return false;
}

int CurrentArea() { return Kit().current; }
std::string Alias() { return CurrentWorkArea().alias; }
bool IsOpen() { return CurrentWorkArea().table.IsOpen(); }

bool USE(const std::string& text, void* record, size_t size, RecordHook encode, RecordHook decode) {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  area.Close();
  // The table is the first word of the file name; the directory part is
  // taken whole, so a program directory with a blank in it still works.
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
  size_t slash = trimmed.rfind('/');
  size_t blank = trimmed.find(' ', slash == std::string::npos ? 0 : slash);
  std::string name = trimmed.substr(0, blank);
  if (TrimRight(name).empty()) return true;
  std::string path = TablePath(name, "DBF");
  for (int a = 0; a < kWorkAreas; ++a) {
    const WorkArea& other = Kit().areas[static_cast<size_t>(a)];
    if (other.table.IsOpen() && other.table.path() == path) {
      toolkit::ReportError(214, "File: " + path + " is already in use.");
      return false;
    }
  }
  if (!area.table.Open(path, size, encode, decode)) return false;
  area.variable = static_cast<uint8_t*>(record);
  area.variable_size = size;
  std::string file = path.substr(path.rfind('/') + 1);
  area.alias = Upper(file.substr(0, file.find('.')));
  if (area.table.count() == 0) {
    area.SetEof();
    return true;
  }
  return area.Load(1);
}

bool CloseDbf() {
  ChangeUnderWay change;
  return CurrentWorkArea().Close();
}

void CloseAll() {
  ChangeUnderWay change;
  for (WorkArea& area : Kit().areas) area.Close();
}

void CloseAllAtExit() {
  if (changes_under_way > 0) return;
  CloseAll();
}

bool FlushFile() {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("FlushFile");
  return area.table.Flush();
}

// --- Position and state -------------------------------------------------------

bool GetDbfRecord(long r) {
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("GetDbfRecord");
  return area.Load(r);
}

bool PutDbfRecord(long r) {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("PutDbfRecord");
  VariableToRecord(area.table.fields(), area.variable, area.table.buffer());
  return area.table.Put(r);
}

bool GO(long n) {
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("GO");
  if (n > area.table.count()) {
    area.SetEof();
    area.bof = false;
    return true;
  }
  if (n < 1) {
    area.SetEof();
    area.bof = true;
    return true;
  }
  if (!area.Load(n)) return false;
  return area.PlaceOnCurrent();
}

// The first (or last) record in the controlling order that is not passed
// over; end of file when none.
static bool GoEnd(bool top) {
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable(top ? "GoTop" : "GoBottom");
  IndexSlot* slot = area.Controlling();
  if (slot == nullptr) {
    toolkit::ReportError(221, top ? "Index not open. [GoTop/FindFirstRec]"
                                  : "Index not open. [GoBottom/FindLastRec]");
    return false;
  }
  int32_t n = top ? slot->file.FirstNode() : slot->file.LastNode();
  while (n != 0) {
    if (!area.LoadNode(n)) return false;
    if (!(Kit().skip_deleted && area.Flagged())) return true;
    n = top ? slot->file.Next(n) : slot->file.Previous(n);
  }
  area.SetEof();
  area.bof = !top;
  return true;
}

bool GoTop() { return GoEnd(true); }
bool GoBottom() { return GoEnd(false); }

bool SKIP(long n) {
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("SKIP");
  const long count = area.table.count();
  long r = area.table.current();
  if (n == 0) {
    if (r >= 1 && r <= count) return area.Load(r) && area.PlaceOnCurrent();
    return true;
  }
  if (count == 0) {
    area.SetEof();
    area.bof = n < 0;
    return true;
  }
  IndexSlot* slot = area.Controlling();
  const bool forward = n > 0;
  long steps = forward ? n : -n;
  area.bof = false;
  if (slot == nullptr) {
    // Record-number order.
    while (steps-- > 0) {
      long next = r;
      for (;;) {
        next = forward ? (next > count ? count + 1 : next + 1) : (next > count ? count : next - 1);
        if (next < 1 || next > count) break;
        if (!area.table.Get(next)) return false;
        if (!(Kit().skip_deleted && area.table.buffer()[0] == '*')) break;
      }
      if (next > count) {
        area.SetEof();
        return true;
      }
      if (next < 1) {
        // Before the first record: the table stays on the first one.
        long first = 1;
        while (first <= count) {
          if (!area.table.Get(first)) return false;
          if (!(Kit().skip_deleted && area.table.buffer()[0] == '*')) break;
          ++first;
        }
        if (first > count) {
          area.SetEof();
        } else if (!area.Load(first)) {
          return false;
        }
        area.bof = true;
        return true;
      }
      r = next;
    }
    return area.Load(r);
  }
  // Key order.
  int32_t node = area.node;
  if (area.eof || r < 1 || r > count) {
    node = 0;
  } else if (node == 0 || slot->file.node(node).record != r) {
    if (!area.PlaceOnCurrent()) return false;
    node = area.node;
  }
  while (steps-- > 0) {
    int32_t next = node;
    for (;;) {
      if (next == 0) {
        next = forward ? 0 : slot->file.LastNode();  // from end of file back onto the last
      } else {
        next = forward ? slot->file.Next(next) : slot->file.Previous(next);
      }
      if (next == 0 || !Kit().skip_deleted) break;
      if (!area.table.Get(slot->file.node(next).record)) return false;
      if (area.table.buffer()[0] != '*') break;
    }
    if (next == 0) {
      if (forward) {
        area.SetEof();
        return true;
      }
      bool ok = GoTop();
      area.bof = true;
      return ok;
    }
    node = next;
  }
  return area.LoadNode(node);
}

std::vector<long> RecordOrder() {
  WorkArea& area = CurrentWorkArea();
  std::vector<long> records;
  if (!area.table.IsOpen()) return records;
  IndexSlot* slot = area.Controlling();
  const long count = area.table.count();
  records.reserve(static_cast<size_t>(count));
  const long current = area.table.current();
  bool read_any = false;
  auto keep = [&](long r) {
    if (!Kit().skip_deleted) return true;
    read_any = true;
    return area.table.Get(r) && area.table.buffer()[0] != '*';
  };
  if (slot == nullptr) {
    for (long r = 1; r <= count; ++r)
      if (keep(r)) records.push_back(r);
  } else {
    for (int32_t n = slot->file.FirstNode(); n != 0; n = slot->file.Next(n))
      if (keep(slot->file.node(n).record)) records.push_back(slot->file.node(n).record);
  }
  // The buffer back on the current record (the variable was never touched).
  if (read_any && current >= 1 && current <= count) area.table.Get(current);
  return records;
}

bool Eof() { return CurrentWorkArea().eof; }
bool Bof() { return CurrentWorkArea().bof; }
long RecNo() { return CurrentWorkArea().table.IsOpen() ? CurrentWorkArea().table.current() : 0; }
long RecCount() { return CurrentWorkArea().table.count(); }
long HeaderRecCount() { return CurrentWorkArea().table.header_count(); }
bool Deleted() { return CurrentWorkArea().Flagged(); }
std::string DbfFileName() { return CurrentWorkArea().table.path(); }

std::string LUpdate() {
  const TableFile& t = CurrentWorkArea().table;
  char stored[16];
  std::snprintf(stored, sizeof stored, "%04d%02d%02d", 1900 + t.update_year() % 100,
                t.update_month() % 100, t.update_day() % 100);
  return DateText(stored);
}

// --- Changing records -----------------------------------------------------

void ClearRecord() {
  WorkArea& area = CurrentWorkArea();
  if (area.table.IsOpen()) ClearVariable(area.table.fields(), area.variable);
}

bool Append() {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("Append");
  const long r = area.table.count() + 1;
  const long was = area.table.current();
  // Every key first, with the new record's number, so that a bad key stops
  // the append before anything is written.
  area.table.set_current(r);
  std::vector<std::string> keys(kIndexSlots);
  for (int s = 0; s < kIndexSlots; ++s) {
    IndexSlot& slot = area.slots[static_cast<size_t>(s)];
    if (!slot.file.IsOpen()) continue;
    keys[static_cast<size_t>(s)] = slot.key();
    if (static_cast<int>(keys[static_cast<size_t>(s)].size()) != slot.file.key_length()) {
      area.table.set_current(was);
      toolkit::ReportError(216, KeyLengthMessage(slot.file, keys[static_cast<size_t>(s)], ""));
      return false;
    }
  }
  for (IndexSlot& slot : area.slots) {
    if (slot.file.IsOpen() && !slot.file.MarkChanging()) return false;
  }
  VariableToRecord(area.table.fields(), area.variable, area.table.buffer());
  if (!area.table.Put(r)) {
    area.table.set_current(was);
    return false;
  }
  RecordToVariable(area.table.fields(), area.table.buffer(), area.variable);
  area.eof = area.bof = false;
  area.node = 0;
  return area.InsertKeys(keys, r);
}

namespace {

// AppendMany with a fill that may fail (and then has reported why): the
// records filled before it are stored, and the append stops.
bool AppendFilled(long n, const std::function<bool(long i)>& fill) {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("Append");
  const size_t length = area.table.record_length();
  std::vector<uint8_t> records;
  std::vector<std::string> keys(kIndexSlots);
  long pending = 0;  // filled records not yet written
  // Writes the records filled so far and gives their keys to the indexes.
  auto store = [&]() {
    if (pending == 0) return true;
    for (IndexSlot& slot : area.slots) {
      if (slot.file.IsOpen() && !slot.file.MarkChanging()) return false;
    }
    const long first = area.table.count() + 1;
    if (!area.table.AppendRecords(records.data(), pending)) return false;
    RecordToVariable(area.table.fields(), area.table.buffer(), area.variable);
    area.eof = area.bof = false;
    area.node = 0;
    for (int s = 0; s < kIndexSlots; ++s) {
      IndexSlot& slot = area.slots[static_cast<size_t>(s)];
      if (!slot.file.IsOpen()) continue;
      std::string& k = keys[static_cast<size_t>(s)];
      if (!slot.file.InsertMany(k, first, pending)) return false;
      const size_t key_length = static_cast<size_t>(slot.file.key_length());
      slot.remembered = k.substr(k.size() - key_length);
      if (s + 1 == area.order) area.node = slot.file.last_inserted();
      k.clear();
    }
    records.clear();
    pending = 0;
    return true;
  };
  for (long i = 0; i < n; ++i) {
    ClearVariable(area.table.fields(), area.variable);
    if (!fill(i)) {
      store();
      return false;
    }
    // The keys with the new record's number; a bad key stops the append
    // with the records before it stored.
    const long was = area.table.current();
    area.table.set_current(area.table.count() + pending + 1);
    for (int s = 0; s < kIndexSlots; ++s) {
      IndexSlot& slot = area.slots[static_cast<size_t>(s)];
      if (!slot.file.IsOpen()) continue;
      std::string key = slot.key();
      if (static_cast<int>(key.size()) != slot.file.key_length()) {
        area.table.set_current(was);
        if (!store()) return false;
        toolkit::ReportError(216, KeyLengthMessage(slot.file, key, ""));
        return false;
      }
      keys[static_cast<size_t>(s)] += key;
    }
    area.table.set_current(was);
    records.resize(static_cast<size_t>(pending + 1) * length);
    VariableToRecord(area.table.fields(), area.variable,
                     records.data() + static_cast<size_t>(pending) * length);
    ++pending;
  }
  return store();
}

}  // namespace

bool AppendMany(long n, const std::function<void(long i)>& fill) {
  return AppendFilled(n, [&fill](long i) {
    fill(i);
    return true;
  });
}

bool AppendAllOrNone(long n, const std::function<void(long i)>& fill) {
  return AppendAllOrNone(n, std::function<bool(long)>([&fill](long i) {
                           fill(i);
                           return true;
                         }));
}

bool AppendAllOrNone(long n, const std::function<bool(long i)>& fill) {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("Append");
  TableFile::AppendMark mark;
  if (!area.table.MarkForAppend(mark)) return false;
  // Quiet while appending, so that a loud failure does not end the
  // program before the table is taken back.
  const bool was_quiet = toolkit::QuietErrors();
  toolkit::SetQuietErrors(true);
  toolkit::ClearLastError();
  const bool ok = AppendFilled(n, fill) && FlushFile();
  toolkit::SetQuietErrors(was_quiet);
  if (ok) return true;
  const int code = toolkit::LastError() != 0 ? toolkit::LastError() : 101;
  const std::string message = toolkit::LastErrorMessage();
  // Best effort: should the cut fail as well, the records behind the count
  // are found at the next open as after a crash.
  area.table.TakeBackAppend(mark);
  for (IndexSlot& slot : area.slots) {
    slot.file.Abandon();
    slot.key = nullptr;
    slot.remembered.clear();
  }
  area.order = 0;
  area.SetEof();
  toolkit::ReportError(code, message);
  return false;
}

bool Replace() {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("Replace");
  const long r = area.table.current();
  if (area.eof || r < 1 || r > area.table.count()) {
    toolkit::ReportError(212, "Invalid record number = " + std::to_string(r) + " (" +
                                  area.table.path() + ")  [Replace]");
    return false;
  }
  std::vector<std::string> keys(kIndexSlots);
  std::vector<bool> changed(kIndexSlots, false);
  for (int s = 0; s < kIndexSlots; ++s) {
    IndexSlot& slot = area.slots[static_cast<size_t>(s)];
    if (!slot.file.IsOpen()) continue;
    std::string& key = keys[static_cast<size_t>(s)];
    key = slot.key();
    if (static_cast<int>(key.size()) != slot.file.key_length()) {
      toolkit::ReportError(216, KeyLengthMessage(slot.file, key, " [REPLACE]"));
      return false;
    }
    changed[static_cast<size_t>(s)] = key != slot.remembered;
    if (changed[static_cast<size_t>(s)] && !slot.file.MarkChanging()) return false;
  }
  VariableToRecord(area.table.fields(), area.variable, area.table.buffer());
  if (!area.table.Put(r)) return false;
  RecordToVariable(area.table.fields(), area.table.buffer(), area.variable);
  for (int s = 0; s < kIndexSlots; ++s) {
    if (!changed[static_cast<size_t>(s)]) continue;
    IndexSlot& slot = area.slots[static_cast<size_t>(s)];
    const std::string& key = keys[static_cast<size_t>(s)];
    if (area.table.count() == 1) {
      if (!slot.file.RewriteSingle(key, r)) return false;
      if (s + 1 == area.order) area.node = 1;
    } else {
      if (!slot.file.Remove(slot.remembered, r, "[REPLACE]")) return false;
      if (!slot.file.Insert(key, r)) return false;
      if (s + 1 == area.order) area.node = slot.file.last_inserted();
    }
    slot.remembered = key;
  }
  return true;
}

static bool SetFlag(bool flag) {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable(flag ? "DeleteRec" : "RecallRec");
  if (area.eof) return true;
  if (!area.table.SetFlag(flag ? '*' : ' ')) return false;
  area.variable[0] = flag ? 1 : 0;
  return true;
}

bool DeleteRec() { return SetFlag(true); }
bool RecallRec() { return SetFlag(false); }

static void MarkIndexesChanging(WorkArea& area) {
  for (IndexSlot& slot : area.slots) {
    if (slot.file.IsOpen()) slot.file.MarkChanging();
  }
}

bool PACK() {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("PACK");
  if (area.table.count() == 0) return true;
  Toolkit& kit = Kit();
  auto keep_going = [&kit]() {
    if (!kit.escape || !kit.escape()) return true;
    return !(kit.confirm_abort && kit.confirm_abort("Abort Pack? [y/n] "));
  };
  bool aborted = false;
  if (!area.table.Pack(
          keep_going, [&area]() { MarkIndexesChanging(area); }, aborted))
    return false;
  if (aborted) return true;
  if (area.table.count() == 0) {
    area.SetEof();
  } else if (!area.Load(1)) {
    return false;
  }
  return REINDEX();
}

bool Zap() {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("ZAP");
  if (!area.table.Zap([&area]() { MarkIndexesChanging(area); })) return false;
  area.SetEof();
  return REINDEX();
}

// --- Indexes ----------------------------------------------------------------

bool IndexOn(const std::string& file, const KeyMaker& key) {
  ChangeUnderWay change;
  std::string name = WithoutOptions(file);
  if (name.empty()) {
    toolkit::ReportError(220, "Index filename not specified. [Index_On/MakeIndex]");
    return false;
  }
  std::string path = TablePath(name, "IND");
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) {
    toolkit::ReportError(
        215, "Database not open attempting to index to " + path + ". [Index_On/MakeIndex]");
    return false;
  }
  if (IndexOpenElsewhere(path, 0, 0) != nullptr) {
    toolkit::ReportError(214, path + "  [MakeIndex/INDEX_ON]");
    return false;
  }
  std::string first = key ? key() : std::string();
  const int key_length = static_cast<int>(std::min<size_t>(first.size(), kMaxKeyLength));
  if (key_length == 0) {
    toolkit::ReportError(
        216, "Incorrect key length returned by user defined key maker. [Index_On/MakeIndex]");
    return false;
  }
  // Every record in record-number order, flagged ones included, passes
  // through the record variable to the key routine; the position and the
  // record variable are put back afterwards.
  const long count = area.table.count();
  const long saved_current = area.table.current();
  std::vector<uint8_t> saved_variable(area.variable, area.variable + area.variable_size);
  std::vector<uint8_t> saved_buffer(area.table.buffer(),
                                    area.table.buffer() + area.table.record_length());
  std::string keys;
  // A damaged header may claim more records than the file holds; the read
  // below reports that, so the reservation must not trust the count.
  keys.reserve(static_cast<size_t>(std::min<long>(count, 1 << 20)) *
               static_cast<size_t>(key_length));
  bool ok = true;
  std::vector<uint8_t> block;
  const long per_block = 4096;
  const size_t length = area.table.record_length();
  for (long r = 1; ok && r <= count; r += per_block) {
    long n = std::min(per_block, count - r + 1);
    if (!area.table.ReadRecords(r, n, block)) {
      ok = false;
      break;
    }
    for (long i = 0; i < n; ++i) {
      if (length > 0)
        std::memcpy(area.table.buffer(), block.data() + static_cast<size_t>(i) * length, length);
      RecordToVariable(area.table.fields(), area.table.buffer(), area.variable);
      area.table.set_current(r + i);
      std::string k = key();
      if (k.size() > kMaxKeyLength) k.resize(kMaxKeyLength);
      if (static_cast<int>(k.size()) != key_length) {
        toolkit::ReportError(
            216, "Incorrect key length returned by user defined key maker. [Index_On/MakeIndex]");
        ok = false;
        break;
      }
      keys += k;
    }
  }
  area.table.set_current(saved_current);
  std::memcpy(area.variable, saved_variable.data(), saved_variable.size());
  std::memcpy(area.table.buffer(), saved_buffer.data(), saved_buffer.size());
  if (!ok) return false;
  // The records the keys come from reach the disk before the new index
  // does: a power cut must not leave an index of records it then loses.
  if (!area.table.Flush()) return false;
  return IndexFile::Build(path, key_length, keys, count);
}

bool Set_Index_To(const std::string& file, const KeyMaker& key, int slot) {
  ChangeUnderWay change;
  const std::string where = "(<>," + file + "," + std::to_string(slot) + ")]";
  if (slot < 1 || slot > kIndexSlots) {
    toolkit::ReportError(220, "Index Order parameter out of range [Set_Index_To" + where);
    return false;
  }
  WorkArea& area = CurrentWorkArea();
  IndexSlot& target = area.slots[static_cast<size_t>(slot - 1)];
  if (target.file.IsOpen()) {
    if (area.table.IsOpen()) area.table.Flush();  // before the index header, as in Close
    target.file.Close();
  }
  target.key = nullptr;
  target.remembered.clear();
  if (area.order == slot) area.node = 0;
  std::string name = WithoutOptions(file);
  if (name.empty()) return true;
  const std::string named = "(<>," + name + "," + std::to_string(slot) + ")]";
  if (!key) {
    toolkit::ReportError(220, "Attempt to open index with NIL KeyMaker. [SET_INDEX_TO" + named);
    return false;
  }
  if (!area.table.IsOpen()) {
    toolkit::ReportError(215, "Attempt to open " + name + " index file with no DBF file open." +
                                  " [SET_INDEX_TO" + named);
    return false;
  }
  std::string path = TablePath(name, "IND");
  if (const WorkArea* other = IndexOpenElsewhere(path, CurrentArea(), slot)) {
    toolkit::ReportError(220, "Index file already open: " + path + " for " + other->table.path() +
                                  "\n\r" + "Attempting to set index of same name for " +
                                  area.table.path() + ". [Index_On]");
    return false;
  }
  if (!target.file.Open(path, area.table.count(), area.table.path())) return false;
  // The key of the record the table stands on must have the file's length.
  std::string current = key();
  if (static_cast<int>(current.size()) != target.file.key_length()) {
    target.file.Close();
    toolkit::ReportError(216, KeyLengthMessage(target.file, current, " [Set_Index_To]"));
    return false;
  }
  target.key = key;
  target.remembered = current;
  if (slot == 1) {
    area.order = 1;
    if (area.table.count() > 0) return GoTop();
  } else if (area.order == slot) {
    return area.PlaceOnCurrent();
  }
  return true;
}

// The table stays on the record it stood on.
bool REINDEX() {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) {
    toolkit::ReportError(215, "No database open in current work area [REINDEX]");
    return false;
  }
  const int order = area.order;
  const long record = area.eof ? 0 : area.table.current();
  if (!area.table.Flush()) return false;  // before the index headers, as in Close
  for (int s = 1; s <= kIndexSlots; ++s) {
    IndexSlot& slot = area.slots[static_cast<size_t>(s - 1)];
    if (!slot.file.IsOpen()) continue;
    std::string path = slot.file.path();
    KeyMaker key = slot.key;
    if (!slot.file.Close()) return false;
    slot.key = nullptr;
    if (!IndexOn(path, key)) return false;
    if (!Set_Index_To(path, key, s)) return false;
  }
  area.order = order;
  area.node = 0;
  if (record == 0) {
    area.SetEof();
    return true;
  }
  return GO(record);
}

bool SET_ORDER_TO(int slot) {
  WorkArea& area = CurrentWorkArea();
  if (slot < 0 || slot > kIndexSlots) {
    toolkit::ReportError(
        220, "Index Order parameter out of range [SET_ORDER_TO(" + std::to_string(slot) + ")]");
    return false;
  }
  if (slot != 0 && !area.slots[static_cast<size_t>(slot - 1)].file.IsOpen()) {
    toolkit::ReportError(221, "Index not open. [SET_ORDER_TO(" + std::to_string(slot) + ")]");
    return false;
  }
  area.order = slot;
  area.node = 0;
  return area.PlaceOnCurrent();
}

int CurrentOrder() { return CurrentWorkArea().Controlling() ? CurrentWorkArea().order : 0; }

bool FIND(const std::string& text) {
  WorkArea& area = CurrentWorkArea();
  area.found = false;
  if (!area.table.IsOpen()) return NoTable("FIND");
  IndexSlot* slot = area.Controlling();
  if (slot == nullptr) {
    toolkit::ReportError(221, "Index not open. while searching for \"" + cp437::ToUtf8(text, true) +
                                  "\" in " + area.table.path() + " [FIND]");
    return false;
  }
  if (text.empty() || area.table.count() == 0) return true;
  std::string prefix = text.substr(0, static_cast<size_t>(slot->file.key_length()));
  int32_t n = slot->file.FindPrefix(prefix);
  while (n != 0) {
    if (!area.LoadNode(n)) return false;
    if (!(Kit().skip_deleted && area.Flagged())) {
      area.found = true;
      return true;
    }
    n = slot->file.Next(n);
    if (n != 0 && slot->file.key(n).compare(0, prefix.size(), prefix) != 0) n = 0;
  }
  area.SetEof();
  return true;
}

bool Found() { return CurrentWorkArea().found; }
void SetDeleted(bool skip_flagged) { Kit().skip_deleted = skip_flagged; }

const EscapeCheck& EscapeCheckInUse() { return Kit().escape; }

void SetEscapeCheck(EscapeCheck escape, std::function<bool(const std::string&)> confirm_abort) {
  Kit().escape = std::move(escape);
  Kit().confirm_abort = std::move(confirm_abort);
}

}  // namespace dbf
