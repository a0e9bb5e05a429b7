#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/index_file.h"
#include "manager/dbf/internal/table_file.h"

// Inside the table layer: what one work area holds, and every work area
// with the settings that hold for all of them. The operations of dbf.h are
// kept by concern: work_area.cpp (areas, USE, close), navigation.cpp (GO,
// SKIP, GoTop, FIND, the order), writes.cpp (Append, Replace, flags, PACK)
// and indexes.cpp (IndexOn, Set_Index_To, REINDEX).
namespace dbf {

struct IndexSlot {
  IndexFile file;
  KeyMaker key;
  std::string remembered;  // the key of the record the table stands on
};

struct WorkArea {
  TableFile table;
  std::string alias;
  uint8_t* variable = nullptr;
  size_t variable_size = 0;
  std::array<IndexSlot, kIndexSlots> slots;
  int order = 0;     // controlling slot, 0 for record-number order
  int32_t node = 0;  // the current record's node in the controlling index
  bool eof = false;
  bool bof = false;
  bool found = false;

  bool Load(long r);  // record r into the record variable; keys remembered
  bool LoadNode(int32_t n);
  void SetEof();
  bool RememberKeys(const std::string& tail);
  IndexSlot* Controlling();
  bool PlaceOnCurrent();
  bool InsertKeys(const std::vector<std::string>& keys, long r);
  bool Close();
};

struct WorkAreas {
  std::array<WorkArea, kWorkAreas> areas;
  int current = 1;
  bool skip_deleted = false;  // SetDeleted
  EscapeCheck escape;         // SetEscapeCheck
  std::function<bool(const std::string&)> confirm_abort;
};

WorkAreas& AllWorkAreas();

// A change to a table or an index that has not returned, counted while it
// runs. A failure reported loud ends the program inside one; CloseAllAtExit
// then leaves the files as a crash leaves them (the next open counts the
// records in and rebuilds a changed index) rather than close them as if
// the change were whole.
struct ChangeUnderWay {
  ChangeUnderWay() { ++Count(); }
  ~ChangeUnderWay() { --Count(); }
  ChangeUnderWay(const ChangeUnderWay&) = delete;
  ChangeUnderWay& operator=(const ChangeUnderWay&) = delete;
  static int& Count() {
    static int under_way = 0;
    return under_way;
  }
};
WorkArea& CurrentWorkArea();
// The check set with SetEscapeCheck (may be empty).
const EscapeCheck& EscapeCheckInUse();

// Reports that the current work area has no table for `operation`; false.
bool NoTable(const std::string& operation);
// The message of a key maker's key of the wrong length.
std::string KeyLengthMessage(const IndexFile& index, const std::string& key,
                             const std::string& tail);

}  // namespace dbf
