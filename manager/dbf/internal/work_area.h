#pragma once
#include <array>
#include <string>
#include <vector>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/index_file.h"
#include "manager/dbf/internal/table_file.h"

// Inside the toolkit: what one work area holds.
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
  bool Flagged() const;
  bool InsertKeys(const std::vector<std::string>& keys, long r);
  bool Close();
};

WorkArea& CurrentWorkArea();
// The check set with SetEscapeCheck (may be empty).
const EscapeCheck& EscapeCheckInUse();

}  // namespace dbf
