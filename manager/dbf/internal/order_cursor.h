#pragma once
#include <string>
#include <utility>

#include "manager/dbf/internal/index_file.h"
#include "manager/dbf/internal/work_area.h"

// The controlling order of a work area as positions to step through:
// record numbers in record-number order, nodes of the controlling index in
// key order. SKIP, GoTop/GoBottom, FIND and RecordOrder walk either one the
// same way. Position 0 is outside the order (before the first record,
// after the last).
namespace dbf {

class OrderCursor {
 public:
  virtual ~OrderCursor() = default;
  virtual long First() const = 0;
  virtual long Last() const = 0;
  virtual long Next(long at) const = 0;      // 0 after the last
  virtual long Previous(long at) const = 0;  // 0 before the first
  virtual long RecordAt(long at) const = 0;
  // The position of the record the table stands on, 0 at end of file;
  // false when that could not be found (reported).
  virtual bool Current(WorkArea& area, long& at) const = 0;
  // The record at `at` into the record variable, as the table's position.
  virtual bool Load(WorkArea& area, long at) const = 0;
};

class RecordNumberOrder : public OrderCursor {
 public:
  explicit RecordNumberOrder(long count) : count_(count) {}
  long First() const override { return count_ > 0 ? 1 : 0; }
  long Last() const override { return count_; }
  long Next(long at) const override { return at < count_ ? at + 1 : 0; }
  long Previous(long at) const override { return at > 1 ? at - 1 : 0; }
  long RecordAt(long at) const override { return at; }
  bool Current(WorkArea& area, long& at) const override;
  bool Load(WorkArea& area, long at) const override { return area.Load(at); }

 private:
  long count_;
};

// With a prefix, only the keys that start with it are in the order.
class KeyOrder : public OrderCursor {
 public:
  explicit KeyOrder(const IndexFile& index, std::string prefix = "")
      : index_(index), prefix_(std::move(prefix)) {}
  long First() const override { return Within(index_.FirstNode()); }
  long Last() const override { return Within(index_.LastNode()); }
  long Next(long at) const override { return Within(index_.Next(static_cast<int32_t>(at))); }
  long Previous(long at) const override {
    return Within(index_.Previous(static_cast<int32_t>(at)));
  }
  long RecordAt(long at) const override { return index_.node(static_cast<int32_t>(at)).record; }
  bool Current(WorkArea& area, long& at) const override;
  bool Load(WorkArea& area, long at) const override {
    return area.LoadNode(static_cast<int32_t>(at));
  }

 private:
  long Within(int32_t node) const;
  const IndexFile& index_;
  std::string prefix_;
};

// From `at` on (itself included) in the direction, the first position whose
// record is not passed over (flagged while SetDeleted asks for that); 0 when
// none is left. False when a read failed (reported).
bool FirstKept(WorkArea& area, const OrderCursor& order, long& at, bool forward);

// Whether the record is kept in a walk: true unless SetDeleted passes
// flagged records over and it is flagged (or could not be read). Leaves it
// in the table's buffer when it had to look.
bool Kept(WorkArea& area, long record, bool& read_failed);

}  // namespace dbf
