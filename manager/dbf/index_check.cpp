// The sysop's check of an index against its table (dbf.h: CheckIndex).
#include <string>
#include <string_view>
#include <vector>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/record_variable.h"
#include "manager/dbf/internal/work_area.h"

namespace dbf {

std::string CheckIndex(int slot) {
  if (slot < 1 || slot > kIndexSlots) return "no index slot " + std::to_string(slot);
  WorkArea& area = CurrentWorkArea();
  IndexSlot& index = area.slots[static_cast<size_t>(slot - 1)];
  if (!area.table.IsOpen() || !index.file.IsOpen() || !index.key) return "index not open";
  const long count = area.table.count();
  if (index.file.count() != count) {
    return "counts " + std::to_string(index.file.count()) + " records, the table " +
           std::to_string(count);
  }
  // The walk in key order, from the nodes in memory: every record once,
  // in order. Bounded by the nodes there are, so a damaged link cannot
  // walk forever.
  std::vector<int32_t> node_of(static_cast<size_t>(count) + 1, 0);
  std::string_view previous;
  long walked = 0;
  for (int32_t n = index.file.FirstNode(); n != 0; n = index.file.Next(n)) {
    if (++walked > count) return "holds more entries than the table has records";
    const long record = index.file.node(n).record;
    if (record < 1 || record > count) return "names record " + std::to_string(record);
    if (node_of[static_cast<size_t>(record)] != 0) {
      return "holds record " + std::to_string(record) + " twice";
    }
    node_of[static_cast<size_t>(record)] = n;
    const std::string_view stored = index.file.key_view(n);
    if (walked > 1 && stored < previous) {
      return "is out of order at record " + std::to_string(record);
    }
    previous = stored;
  }
  if (walked != count) {
    return "holds " + std::to_string(walked) + " of the table's " + std::to_string(count) +
           " records";
  }
  // Then each record's key beside the one stored for it, in record order,
  // the table read many records at a time.
  std::string finding;
  for (long record = 1; record <= count && finding.empty(); ++record) {
    if (!area.table.GetAhead(record)) {
      finding = "cannot read record " + std::to_string(record);
      break;
    }
    RecordToVariable(area.table.fields(), area.table.buffer(), area.variable);
    if (index.key() != index.file.key_view(node_of[static_cast<size_t>(record)])) {
      finding = "holds an old key for record " + std::to_string(record);
    }
  }
  area.table.DropAhead();
  // The work area left on the last record looked at, its keys remembered.
  const long last = finding.empty() ? count : area.table.current();
  if (last >= 1 && !area.Load(last) && finding.empty()) {
    finding = "cannot read record " + std::to_string(last);
  }
  return finding;
}

}  // namespace dbf
