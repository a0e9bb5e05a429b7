#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The log viewer's store of text lines: compact (one block of characters
// plus one offset per line), numbered from 1, with a memory limit so that a
// huge file reports exhaustion instead of taking the machine.
namespace toolkit {

class LineStore {
 public:
  static constexpr size_t kDefaultLimitBytes = size_t{512} << 20;
  static constexpr size_t kMaxLineLength = 255;

  explicit LineStore(size_t limit_bytes = kDefaultLimitBytes);

  // Adds a line (cut to 255 characters). False when the store is full; the
  // line is then not added.
  bool Append(std::string_view line);
  // Makes room for about this many bytes of text (within the limit) in one
  // allocation, so that filling the store does not copy it over and over;
  // pages not yet written cost no memory.
  void Reserve(size_t text_bytes);
  // Line n (1-based); empty when n is out of range.
  std::string Line(uint32_t n) const;
  uint32_t Count() const { return static_cast<uint32_t>(offsets_.size()) - 1; }
  // Bytes that can still be stored.
  size_t BytesFree() const;
  void Clear();

 private:
  size_t limit_;
  std::string text_;
  std::vector<uint64_t> offsets_;  // start of each line, plus the end
};

}  // namespace toolkit
