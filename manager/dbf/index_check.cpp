// The sysop's check of an index against its table (dbf.h: CheckIndex).
#include <string>
#include <vector>

#include "manager/dbf/dbf.h"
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
  std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
  std::string previous;
  long walked = 0;
  // Bounded by the nodes there are, so a damaged link cannot walk forever.
  for (int32_t n = index.file.FirstNode(); n != 0; n = index.file.Next(n)) {
    if (++walked > count) return "holds more entries than the table has records";
    const long record = index.file.node(n).record;
    if (record < 1 || record > count) return "names record " + std::to_string(record);
    if (seen[static_cast<size_t>(record)]) {
      return "holds record " + std::to_string(record) + " twice";
    }
    seen[static_cast<size_t>(record)] = true;
    const std::string stored = index.file.key(n);
    if (walked > 1 && stored < previous) {
      return "is out of order at record " + std::to_string(record);
    }
    previous = stored;
    if (!area.Load(record)) return "cannot read record " + std::to_string(record);
    if (index.key() != stored) {
      return "holds an old key for record " + std::to_string(record);
    }
  }
  if (walked != count) {
    return "holds " + std::to_string(walked) + " of the table's " + std::to_string(count) +
           " records";
  }
  return "";
}

}  // namespace dbf
