// Index files of a work area: building one from the table (IndexOn),
// opening one into a slot (Set_Index_To) and rebuilding every open one.
#include <algorithm>
#include <cstring>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/index_file.h"
#include "manager/dbf/internal/record_variable.h"
#include "manager/dbf/internal/table_file.h"
#include "manager/dbf/internal/work_area.h"
#include "platform/base/ascii.h"
#include "platform/base/error_handler.h"

namespace dbf {

namespace {

// The index name without the option words SOUNDEX, DESCENDING and NOCACHE,
// which the table layer accepts and ignores.
std::string WithoutOptions(const std::string& name) {
  std::string rest = ascii::TrimRight(name);
  for (;;) {
    size_t blank = rest.rfind(' ');
    if (blank == std::string::npos) break;
    std::string word = ascii::Upper(rest.substr(blank + 1));
    if (word != "SOUNDEX" && word != "DESCENDING" && word != "NOCACHE") break;
    rest = ascii::TrimRight(rest.substr(0, blank));
  }
  return rest;
}

// Where an index is open, other than in (area, slot); null when nowhere.
const WorkArea* IndexOpenElsewhere(const std::string& path, int area, int slot) {
  WorkAreas& all = AllWorkAreas();
  for (int a = 0; a < kWorkAreas; ++a) {
    for (int s = 0; s < kIndexSlots; ++s) {
      const IndexSlot& open = all.areas[static_cast<size_t>(a)].slots[static_cast<size_t>(s)];
      if (open.file.IsOpen() && open.file.path() == path && !(a + 1 == area && s + 1 == slot)) {
        return &all.areas[static_cast<size_t>(a)];
      }
    }
  }
  return nullptr;
}

}  // namespace

bool IndexOn(const std::string& file, const KeyMaker& key) {
  ChangeUnderWay change;
  std::string name = WithoutOptions(file);
  if (name.empty()) {
    errors::ReportError(errors::kInvalidParameter,
                        "Index filename not specified. [Index_On/MakeIndex]");
    return false;
  }
  std::string path = TablePath(name, "IND");
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) {
    errors::ReportError(errors::kNoDatabase, "Database not open attempting to index to " + path +
                                                 ". [Index_On/MakeIndex]");
    return false;
  }
  if (IndexOpenElsewhere(path, 0, 0) != nullptr) {
    errors::ReportError(errors::kFileInUse, path + "  [MakeIndex/INDEX_ON]");
    return false;
  }
  std::string first = key ? key() : std::string();
  const int key_length = static_cast<int>(std::min<size_t>(first.size(), kMaxKeyLength));
  if (key_length == 0) {
    errors::ReportError(
        errors::kInvalidSize,
        "Incorrect key length returned by user defined key maker. [Index_On/MakeIndex]");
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
        errors::ReportError(
            errors::kInvalidSize,
            "Incorrect key length returned by user defined key maker. [Index_On/MakeIndex]");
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
    errors::ReportError(errors::kInvalidParameter,
                        "Index Order parameter out of range [Set_Index_To" + where);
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
    errors::ReportError(errors::kInvalidParameter,
                        "Attempt to open index with NIL KeyMaker. [SET_INDEX_TO" + named);
    return false;
  }
  if (!area.table.IsOpen()) {
    errors::ReportError(errors::kNoDatabase, "Attempt to open " + name +
                                                 " index file with no DBF file open." +
                                                 " [SET_INDEX_TO" + named);
    return false;
  }
  std::string path = TablePath(name, "IND");
  if (const WorkArea* other = IndexOpenElsewhere(path, CurrentArea(), slot)) {
    errors::ReportError(errors::kInvalidParameter, "Index file already open: " + path + " for " +
                                                       other->table.path() + "\n\r" +
                                                       "Attempting to set index of same name for " +
                                                       area.table.path() + ". [Index_On]");
    return false;
  }
  if (!target.file.Open(path, area.table.count(), area.table.path())) return false;
  // The key of the record the table stands on must have the file's length.
  std::string current = key();
  if (static_cast<int>(current.size()) != target.file.key_length()) {
    target.file.Close();
    errors::ReportError(errors::kInvalidSize,
                        KeyLengthMessage(target.file, current, " [Set_Index_To]"));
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
    errors::ReportError(errors::kNoDatabase, "No database open in current work area [REINDEX]");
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

}  // namespace dbf
