// Moving through a work area: to a record number, a step in the
// controlling order, its first or last record, a key prefix. Record-number
// order and key order are the two OrderCursors; each walk below goes
// through one of them.
#include <optional>
#include <vector>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/index_file.h"
#include "manager/dbf/internal/order_cursor.h"
#include "manager/dbf/internal/table_file.h"
#include "manager/dbf/internal/work_area.h"
#include "platform/base/cp437.h"
#include "platform/base/error_handler.h"

namespace dbf {

// --- The two orders ---------------------------------------------------------

// End of file is the record after the last.
bool RecordNumberOrder::Current(WorkArea& area, long& at) const {
  const long r = area.table.current();
  // Only the table's record number decides here, area.eof is not consulted: with 10 records, 11
  // and 0 both give position 0.
  at = r < 1 || r > count_ ? 0 : r;
  return true;
}

bool KeyOrder::Current(WorkArea& area, long& at) const {
  const long r = area.table.current();
  at = 0;
  // Standing outside the records is no failure: the caller gets true with position 0.
  if (area.eof || r < 1 || r > area.table.count()) return true;
  // area.node is a remembered position, trusted only while its node still belongs to the current
  // record; otherwise PlaceOnCurrent has to set it again before it is read below.
  if (area.node == 0 || index_.node(area.node).record != r) {
    if (!area.PlaceOnCurrent()) return false;
  }
  at = area.node;
  return true;
}

// Keys sharing a prefix lie next to each other in key order, so the first key without it can end
// the walk by becoming 0. With prefix "SM", stepping from SMYTH to TODD gives 0.
long KeyOrder::Within(int32_t node) const {
  if (node == 0 || prefix_.empty()) return node;
  return index_.key(node).compare(0, prefix_.size(), prefix_) == 0 ? node : 0;
}

// False means either flagged or unreadable, and read_failed tells them apart: FirstKept stops on a
// failure, RecordOrder just leaves the record out. While skip_deleted is off the table is not read
// at all, so its buffer can't be relied on to hold this record.
bool Kept(WorkArea& area, long record, bool& read_failed) {
  read_failed = false;
  if (!AllWorkAreas().skip_deleted) return true;
  if (!area.table.Get(record)) {
    read_failed = true;
    return false;
  }
  return !area.table.IsFlagged();
}

// True with `at` at 0 means the walk ran out, so callers test both the result and `at`. A start at
// 0 comes back unchanged.
bool FirstKept(WorkArea& area, const OrderCursor& order, long& at, bool forward) {
  for (; at != 0; at = forward ? order.Next(at) : order.Previous(at)) {
    bool read_failed = false;
    if (Kept(area, order.RecordAt(at), read_failed)) return true;
    if (read_failed) return false;
  }
  return true;
}

namespace {

// The first record of the order that is kept, or end of file when none;
// `bof` as given.
bool LoadFirstKept(WorkArea& area, const OrderCursor& order, bool forward, bool bof) {
  long at = forward ? order.First() : order.Last();
  if (!FirstKept(area, order, at, forward)) return false;
  if (at == 0) {
    area.SetEof();
    area.bof = bof;
    return true;
  }
  return order.Load(area, at);
}

// The first (or last) record in key order that is not passed over; end of
// file when none.
bool GoEnd(bool top) {
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable(top ? "GoTop" : "GoBottom");
  IndexSlot* slot = area.Controlling();
  if (slot == nullptr) {
    errors::ReportError(errors::kIndexNotOpen, top ? "Index not open. [GoTop/FindFirstRec]"
                                                   : "Index not open. [GoBottom/FindLastRec]");
    return false;
  }
  // The bof argument counts only when no record is kept: GoTop then clears bof and GoBottom sets
  // it, and both return true.
  return LoadFirstKept(area, KeyOrder(slot->file), top, !top);
}

}  // namespace

// --- Positioning -------------------------------------------------------------

bool GetDbfRecord(long r) {
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("GetDbfRecord");
  return area.Load(r);
}

bool GO(long n) {
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("GO");
  // Both ends go to end of file and succeed; bof alone tells them apart. On an empty table GO(1)
  // ends here, GO(0) in the branch below.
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
  // The record has to be the current one before its place in the controlling order is looked up.
  return area.PlaceOnCurrent();
}

bool GoTop() { return GoEnd(true); }
bool GoBottom() { return GoEnd(false); }

bool SKIP(long n) {
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("SKIP");
  const long count = area.table.count();
  const long r = area.table.current();
  // A zero skip reloads the current record; outside 1..count it changes nothing and still
  // succeeds.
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
  const RecordNumberOrder by_number(count);
  std::optional<KeyOrder> by_key;
  if (slot != nullptr) by_key.emplace(slot->file);
  // The cast gives both branches a common type. The reference points into by_number or by_key, so
  // both must live as long as the walk.
  const OrderCursor& order = by_key ? static_cast<const OrderCursor&>(*by_key) : by_number;
  const bool forward = n > 0;
  long steps = forward ? n : -n;
  area.bof = false;
  long at = 0;
  if (!order.Current(area, at)) return false;
  // Only kept records use up a step: from record 3 with 4 flagged and passed over, SKIP(2) in
  // record-number order lands on 6. Records in between are not loaded into the record variable,
  // and running off either end drops the remaining steps.
  while (steps-- > 0) {
    // From end of file a step back lands on the last record.
    long next =
        at == 0 ? (forward ? 0 : order.Last()) : (forward ? order.Next(at) : order.Previous(at));
    if (!FirstKept(area, order, next, forward)) return false;
    if (next == 0) {
      if (forward) {
        area.SetEof();
        return true;
      }
      // Before the first record: the table stays on the first one.
      bool ok = LoadFirstKept(area, order, true, true);
      // LoadFirstKept applies its bof argument only when nothing is kept, so bof is set here for
      // the case where a record was loaded too.
      area.bof = true;
      return ok;
    }
    at = next;
  }
  return order.Load(area, at);
}

std::vector<long> RecordOrder() {
  WorkArea& area = CurrentWorkArea();
  std::vector<long> records;
  if (!area.table.IsOpen()) return records;
  IndexSlot* slot = area.Controlling();
  const long count = area.table.count();
  records.reserve(static_cast<size_t>(count));
  const long current = area.table.current();
  const RecordNumberOrder by_number(count);
  std::optional<KeyOrder> by_key;
  if (slot != nullptr) by_key.emplace(slot->file);
  const OrderCursor& order = by_key ? static_cast<const OrderCursor&>(*by_key) : by_number;
  // Positions are node numbers in key order, so RecordAt has to translate them before they go into
  // the result.
  for (long at = order.First(); at != 0; at = order.Next(at)) {
    bool read_failed = false;
    if (Kept(area, order.RecordAt(at), read_failed)) records.push_back(order.RecordAt(at));
  }
  // The buffer back on the current record (the variable was never touched).
  if (AllWorkAreas().skip_deleted && current >= 1 && current <= count) area.table.Get(current);
  return records;
}

bool SET_ORDER_TO(int slot) {
  WorkArea& area = CurrentWorkArea();
  if (slot < 0 || slot > kIndexSlots) {
    errors::ReportError(
        errors::kInvalidParameter,
        "Index Order parameter out of range [SET_ORDER_TO(" + std::to_string(slot) + ")]");
    return false;
  }
  if (slot != 0 && !area.slots[static_cast<size_t>(slot - 1)].file.IsOpen()) {
    errors::ReportError(errors::kIndexNotOpen,
                        "Index not open. [SET_ORDER_TO(" + std::to_string(slot) + ")]");
    return false;
  }
  area.order = slot;
  // A node number means nothing in another index, yet KeyOrder::Current could accept a stale one
  // whose record happened to match.
  area.node = 0;
  return area.PlaceOnCurrent();
}

int CurrentOrder() { return CurrentWorkArea().Controlling() ? CurrentWorkArea().order : 0; }

bool FIND(const std::string& text) {
  WorkArea& area = CurrentWorkArea();
  // Cleared first, so that each early return below leaves it false.
  area.found = false;
  if (!area.table.IsOpen()) return NoTable("FIND");
  IndexSlot* slot = area.Controlling();
  if (slot == nullptr) {
    errors::ReportError(errors::kIndexNotOpen, "Index not open. while searching for \"" +
                                                   cp437::ToUtf8(text, true) + "\" in " +
                                                   area.table.path() + " [FIND]");
    return false;
  }
  if (text.empty() || area.table.count() == 0) return true;
  // A text longer than the keys could begin none of them: with 5-character keys, "SMITHSON" is
  // sought as "SMITH".
  std::string prefix = text.substr(0, static_cast<size_t>(slot->file.key_length()));
  const KeyOrder order(slot->file, prefix);
  long at = slot->file.FindPrefix(prefix);
  // Flagged matches may be passed over here; if all keys with the prefix are, `at` becomes 0 and
  // the search ends at end of file.
  if (!FirstKept(area, order, at, true)) return false;
  if (at == 0) {
    area.SetEof();
    return true;
  }
  if (!order.Load(area, at)) return false;
  area.found = true;
  return true;
}

bool Found() { return CurrentWorkArea().found; }

}  // namespace dbf
