#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/dos_file.h"

// The log viewer's store of text lines, numbered from 1. It holds no copy
// of the file: only the length of every line (a byte a line, eight more
// for each 64 lines and for each line of 255 bytes or more) and one block
// of the file, from which the lines shown are read. Everything it
// holds counts against a memory limit, so that a huge file reports
// exhaustion instead of taking the machine. A file cut short or rewritten
// while it is shown is noticed (`Changed`), never a fault.
namespace toolkit {

class LineStore {
 public:
  static constexpr size_t kDefaultLimitBytes = size_t{512} << 20;
  static constexpr size_t kMaxLineLength = 255;
  // The block of the file read at a time (and kept for the lines shown).
  static constexpr size_t kBlockBytes = size_t{128} << 10;
  // The text a line is shown as when its first 255 characters hold a tab:
  // the caller's expansion of each tab into blanks. Other lines are shown
  // as they are.
  using TabLineText = std::string (*)(std::string_view line);
  // The length of that text.
  using TabLineLength = size_t (*)(std::string_view line);

  explicit LineStore(size_t limit_bytes = kDefaultLimitBytes);

  // Opens a text file (lines end with LF, a CR before it is not part of
  // the line) and indexes its lines until it ends or the limit is reached;
  // `full()` then tells. 0 or the DOS error number of the open or a read.
  // `longest` gets the longest line as shown, at most 255.
  int Index(const std::string& path, TabLineLength expanded_length, size_t* longest);
  // Empty lines after the file's lines, which cost no memory.
  void AddEmptyLines(uint32_t count) { empty_lines_ += count; }

  // Line n (1-based) as in the file, cut to 255 characters, tabs as they
  // are; empty when n is out of range or the file has changed.
  std::string Line(uint32_t n);
  uint32_t Count() const { return FileLines() + empty_lines_; }
  // The first line after `after` whose text as shown, letters a to z taken
  // as capitals, holds `upper_text`; 0 when none does. The file is read
  // block by block; only lines holding a tab are expanded one by one.
  uint32_t Find(uint32_t after, std::string_view upper_text, TabLineText expand);

  // Bytes of the limit not held.
  size_t BytesFree() const;
  // True when the limit stopped the index before the file's end.
  bool full() const { return full_; }
  // True once a read found the file shorter than indexed or its lines no
  // longer where they were.
  bool Changed() const { return changed_; }
  // DOS error number of a failed read after the index, 0 when none.
  int error() const { return error_; }
  // Lets go of the file and the index.
  void Clear();

 private:
  uint32_t FileLines() const { return static_cast<uint32_t>(lines_); }
  // The length of a line (0-based) with its line end, and where it starts
  // (for `lines_`: the end of the last).
  uint64_t Length(size_t line) const;
  uint64_t Start(size_t line) const;
  // The line (1-based) holding the byte at `offset`.
  uint32_t LineAt(uint64_t offset) const;
  // Adds a line of `length` bytes, the next to begin at `next_start`;
  // false when the limit or the machine refuses it.
  bool AddLine(uint64_t length, uint64_t next_start);
  // Room for this many lines, the ones there kept; false when refused.
  bool Reserve(size_t lines);
  size_t HeldBytes() const;
  // What is held but the lines' own bytes.
  size_t IndexBytes() const;
  // Reads up to `count` bytes at `offset` into the block; the number read.
  size_t ReadBlock(uint64_t offset, size_t count);
  enum class Head { kWhole, kShort, kChanged };
  // The shown part of a line (cut to 255, without its line end) from the
  // `available` bytes at `text`, where the line begins: kShort when more
  // are needed, kChanged when they are not the line that was indexed.
  Head HeadAt(uint32_t line, const char* text, size_t available, std::string_view* head);

  size_t limit_;
  dos::File file_;
  // The length of each line with its line end, 255 for one of 255 bytes
  // or more. Written once each, never zeroed first.
  std::unique_ptr<uint8_t[]> lengths_;
  size_t lines_ = 0, capacity_ = 0;
  // The start of every 64th line in full: lines 0, 64, 128 ... (0-based),
  // and of the end when the lines are a multiple of 64.
  std::vector<uint64_t> starts_;
  struct LongLine {
    size_t line;
    uint64_t length;
  };
  std::vector<LongLine> long_lines_;  // in the order of the lines
  bool last_unterminated_ = false;    // the last line has no LF
  uint32_t empty_lines_ = 0;
  std::string block_;
  uint64_t block_at_ = 0;  // file offset of block_[0]
  size_t block_bytes_ = 0;
  bool full_ = false;
  bool changed_ = false;
  int error_ = 0;
};

}  // namespace toolkit
