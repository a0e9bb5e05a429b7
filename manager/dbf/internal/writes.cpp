// Writes through a work area: Append (one record or many in one write),
// Replace, the deletion flag, PACK and Zap, each keeping the open indexes
// up to date.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/index_file.h"
#include "manager/dbf/internal/record_variable.h"
#include "manager/dbf/internal/table_file.h"
#include "manager/dbf/internal/work_area.h"
#include "platform/base/error_handler.h"
#include "platform/base/io_error.h"
#include "platform/base/secret_memory.h"

namespace dbf {

bool PutDbfRecord(long r) {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("PutDbfRecord");
  VariableToRecord(area.table.fields(), area.variable, area.table.buffer());
  return area.table.Put(r);
}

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
      errors::ReportError(errors::kInvalidSize,
                          KeyLengthMessage(slot.file, keys[static_cast<size_t>(s)], ""));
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
  // Room for all at once: growing by copies touches twice the memory.
  const size_t expected = static_cast<size_t>(std::max(n, 0L));
  records.reserve(expected * length);
  for (int s = 0; s < kIndexSlots; ++s) {
    const IndexSlot& slot = area.slots[static_cast<size_t>(s)];
    if (slot.file.IsOpen())
      keys[static_cast<size_t>(s)].reserve(expected * static_cast<size_t>(slot.file.key_length()));
  }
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
        errors::ReportError(errors::kInvalidSize, KeyLengthMessage(slot.file, key, ""));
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

namespace {

// Stored records straight from the fill, gathered and then written in one
// go (a power cut leaves all of them behind the count or none), their keys
// gathered for the indexes, which take them all at once at the end.
bool AppendStored(WorkArea& area, long n, const StoredRecordFill& fill) {
  if (n <= 0) return true;
  const size_t length = area.table.record_length();
  const size_t count = static_cast<size_t>(n);
  // Every byte is the fill's: no zeros written first.
  const std::unique_ptr<uint8_t[]> records =
      std::make_unique_for_overwrite<uint8_t[]>(count * length);
  // Plain until written (encoded in place then): none left behind in
  // memory should the append stop before.
  struct WipeUnwritten {
    uint8_t* bytes;
    size_t size;
    bool written = false;
    ~WipeUnwritten() {
      if (!written) secret::Wipe(bytes, size);
    }
  } wipe{records.get(), count * length};
  std::array<std::string, kIndexSlots> keys;
  std::array<size_t, kIndexSlots> key_length{};
  for (size_t s = 0; s < keys.size(); ++s) {
    const IndexSlot& slot = area.slots[s];
    if (!slot.file.IsOpen()) continue;
    key_length[s] = static_cast<size_t>(slot.file.key_length());
    keys[s].assign(count * key_length[s], ' ');
  }
  const long first = area.table.count() + 1;
  StoredRecord stored{};
  for (size_t i = 0; i < count; ++i) {
    stored.record_number = first + static_cast<long>(i);
    stored.record = std::span<uint8_t>(records.get() + i * length, length);
    for (size_t s = 0; s < keys.size(); ++s) {
      stored.keys[s] = key_length[s] == 0
                           ? std::span<char>()
                           : std::span<char>(keys[s].data() + i * key_length[s], key_length[s]);
    }
    if (!fill(static_cast<long>(i), stored)) return false;
  }
  for (IndexSlot& slot : area.slots) {
    if (slot.file.IsOpen() && !slot.file.MarkChanging()) return false;
  }
  wipe.written = true;  // encoded in place from here on, as on disk
  if (!area.table.AppendRecords(records.get(), n)) return false;
  RecordToVariable(area.table.fields(), area.table.buffer(), area.variable);
  area.eof = area.bof = false;
  area.node = 0;
  for (size_t s = 0; s < keys.size(); ++s) {
    IndexSlot& slot = area.slots[s];
    if (key_length[s] == 0) continue;
    if (!slot.file.InsertMany(keys[s], first, n)) return false;
    slot.remembered = keys[s].substr(keys[s].size() - key_length[s]);
    if (static_cast<int>(s) + 1 == area.order) area.node = slot.file.last_inserted();
  }
  return true;
}

// `append` and FlushFile as one step that holds whole or is taken back.
bool AllOrNone(const std::function<bool(WorkArea& area)>& append) {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("Append");
  TableFile::AppendMark mark;
  if (!area.table.MarkForAppend(mark)) return false;
  // Quiet while appending, so that a loud failure does not end the
  // program before the table is taken back.
  bool ok;
  {
    errors::QuietErrors quiet;
    errors::ClearLastError();
    ok = append(area) && FlushFile();
  }
  if (ok) return true;
  const int code = errors::LastError() != 0 ? errors::LastError() : dos::kDiskWriteError;
  const std::string message = errors::LastErrorMessage();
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
  errors::ReportError(code, message);
  return false;
}

}  // namespace

bool AppendAllOrNone(long n, const RecordFill& fill) {
  return AllOrNone([n, &fill](WorkArea& area) {
    const std::span<uint8_t> record(area.variable, area.variable_size);
    return AppendFilled(n, [&fill, record](long i) { return fill(i, record); });
  });
}

bool AppendStoredAllOrNone(long n, const StoredRecordFill& fill) {
  return AllOrNone([n, &fill](WorkArea& area) { return AppendStored(area, n, fill); });
}

bool Replace() {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("Replace");
  const long r = area.table.current();
  if (area.eof || r < 1 || r > area.table.count()) {
    errors::ReportError(errors::kBeyondRange, "Invalid record number = " + std::to_string(r) +
                                                  " (" + area.table.path() + ")  [Replace]");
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
      errors::ReportError(errors::kInvalidSize, KeyLengthMessage(slot.file, key, " [REPLACE]"));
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
  if (!area.table.SetFlag(flag ? kFlagged : kNotFlagged)) return false;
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
  WorkAreas& all = AllWorkAreas();
  auto keep_going = [&all]() {
    if (!all.escape || !all.escape()) return true;
    return !(all.confirm_abort && all.confirm_abort("Abort Pack? [y/n] "));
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

}  // namespace dbf
