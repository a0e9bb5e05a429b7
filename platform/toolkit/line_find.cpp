// The line store's Find: a text through the lines as shown, read from the
// file block by block.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/toolkit/internal/text_bytes.h"
#include "platform/toolkit/line_store.h"

namespace toolkit {

namespace {

// The first `byte` in [from, end), or end.
const char* FindByte(const char* from, const char* end, char byte) {
  const void* at = std::memchr(from, byte, static_cast<size_t>(end - from));
  return at != nullptr ? static_cast<const char*>(at) : end;
}

}  // namespace

uint32_t LineStore::Find(uint32_t after, std::string_view upper_text, TabLineText expand) {
  const uint32_t lines = FileLines();
  if (upper_text.empty() || upper_text.size() > kMaxLineLength || after >= lines || changed_ ||
      error_ != 0)
    return 0;
  // Tab expansion only makes blanks: every match, in a line with tabs or
  // not, holds the text's longest piece without blanks as it is in the
  // file. So only the places of that piece need a look at their line;
  // for a text of blanks only, the places of the text and of every tab.
  std::string_view needle = LongestPieceWithoutBlanks(upper_text);
  const bool look_at_tabs = needle.empty();
  if (look_at_tabs) needle = upper_text;
  const size_t overlap = needle.size() - 1;  // a match across two blocks is in the second
  const uint64_t end = Start(lines);
  const uint64_t first = Start(after);  // the start of line after + 1
  uint64_t at = first, before = first;
  uint32_t found = 0;
  while (at < end && found == 0) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, end - at));
    const size_t size = ReadBlock(at, wanted);
    if (error_ != 0) break;
    if (size < wanted) {
      changed_ = true;
      break;
    }
    char* block = block_.data();
    FoldLetters(block, size);
    uint64_t next = at + size >= end ? end : at + size - overlap;
    size_t from = 0;
    const char* match = nullptr;
    const char* tab = look_at_tabs ? nullptr : block + size;
    while (from < size) {
      if (match == nullptr || match < block + from) {
        match = static_cast<const char*>(
            memmem(block + from, size - from, needle.data(), needle.size()));
        if (match == nullptr) match = block + size;
      }
      if (tab == nullptr || tab < block + from) tab = FindByte(block + from, block + size, '\t');
      const char* place = std::min(match, tab);
      if (place >= block + size) break;
      const uint64_t place_at = at + static_cast<uint64_t>(place - block);
      const uint32_t line = LineAt(place_at);
      const uint64_t line_start = Start(line - 1), line_end = line_start + Length(line - 1);
      if (line > after && place_at - line_start < kMaxLineLength) {
        // Within the characters shown: the whole line's text decides.
        if (line_start < at) {
          next = line_start;  // its beginning lies in the block before: read from there
          break;
        }
        std::string_view head;
        const Head got = HeadAt(line, block + (line_start - at),
                                static_cast<size_t>(at + size - line_start), &head);
        if (got == Head::kChanged) {
          changed_ = true;
          break;
        }
        if (got == Head::kShort) {
          next = line_start;  // it goes on past the block: read from its beginning
          break;
        }
        const bool holds = std::memchr(head.data(), '\t', head.size()) != nullptr
                               ? expand(head).find(upper_text) != std::string::npos
                               : head.find(upper_text) != std::string_view::npos;
        if (holds) {
          found = line;
          break;
        }
      }
      if (line_end >= at + size) {
        next = std::max(next, line_end);  // the rest of the block is this line
        break;
      }
      from = static_cast<size_t>(line_end - at);
    }
    // A block may start again a little before this one (at a line that
    // began in it), never at or before the one before.
    if (found == 0 && !changed_ && (next == at || (at != first && next <= before))) {
      changed_ = true;
      break;
    }
    before = at;
    at = next;
  }
  block_bytes_ = 0;  // the block holds folded text now
  return changed_ ? 0 : found;
}

}  // namespace toolkit
