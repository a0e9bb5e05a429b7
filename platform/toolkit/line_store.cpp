#include "platform/toolkit/line_store.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>

namespace toolkit {

LineStore::LineStore(size_t limit_bytes) : limit_(limit_bytes) { Clear(); }

bool LineStore::Append(std::string_view line) {
  line = line.substr(0, std::min(line.size(), kMaxLineLength));
  if (line.size() + sizeof(uint64_t) > BytesFree()) return false;
  // The machine running out before the limit is a full store all the same.
  const size_t old_size = text_.size();
  try {
    text_.append(line);
    offsets_.push_back(text_.size());
  } catch (const std::bad_alloc&) {
    text_.resize(old_size);
    return false;
  }
  return true;
}

void LineStore::Reserve(size_t text_bytes) {
  try {
    text_.reserve(std::min(text_bytes, limit_));
    // Room for the line starts too, so they are not copied as they grow;
    // pages never written cost no memory.
    offsets_.reserve(std::min(text_bytes, limit_) / 16 + 1);
  } catch (const std::bad_alloc&) {
    return;  // it grows line by line instead
  }
  // A big store is filled in one sweep: large pages save most of the page
  // faults (a hint; the system may ignore it).
  const uintptr_t page = 2u << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(text_.data()) + page - 1) & ~(page - 1);
  const uintptr_t end =
      (reinterpret_cast<uintptr_t>(text_.data()) + text_.capacity()) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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
