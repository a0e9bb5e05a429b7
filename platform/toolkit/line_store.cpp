#include "platform/toolkit/line_store.h"

#include <algorithm>
#include <new>

namespace toolkit {

LineStore::LineStore(size_t limit_bytes) : limit_(limit_bytes) { Clear(); }

bool LineStore::Append(std::string_view line) {
  line = line.substr(0, std::min(line.size(), kMaxLineLength));
  if (line.size() + sizeof(uint64_t) > BytesFree()) return false;
  try {
    offsets_.reserve(offsets_.size() + 1);
    text_.append(line);
  } catch (const std::bad_alloc&) {
    return false;  // the machine ran out before the limit: full all the same
  }
  offsets_.push_back(text_.size());
  return true;
}

void LineStore::Reserve(size_t text_bytes) {
  try {
    text_.reserve(std::min(text_bytes, limit_));
  } catch (const std::bad_alloc&) {
    // It grows line by line instead.
  }
}

std::string LineStore::Line(uint32_t n) const {
  if (n < 1 || n > Count()) return {};
  return text_.substr(offsets_[n - 1], offsets_[n] - offsets_[n - 1]);
}

size_t LineStore::BytesFree() const {
  size_t used = text_.size() + offsets_.size() * sizeof(uint64_t);
  return used >= limit_ ? 0 : limit_ - used;
}

void LineStore::Clear() {
  text_.clear();
  text_.shrink_to_fit();
  offsets_.assign(1, 0);
}

}  // namespace toolkit
