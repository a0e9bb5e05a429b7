#include "platform/toolkit/line_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/base/io_error.h"

namespace toolkit {

namespace {

// Bytes of a line needed to show it: its first 255 characters, a CR and
// the LF after them.
constexpr size_t kLineHeadBytes = LineStore::kMaxLineLength + 2;

// Letters a to z as capitals, in place.
void FoldLetters(char* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    text[i] = static_cast<char>(static_cast<unsigned>(c - 'a') < 26u ? c - ('a' - 'A') : c);
  }
}

}  // namespace

LineStore::LineStore(size_t limit_bytes) : limit_(limit_bytes) { Clear(); }

uint64_t LineStore::Start(size_t entry) const {
  const size_t high = static_cast<size_t>(
      std::upper_bound(high_words_.begin(), high_words_.end(), entry) - high_words_.begin());
  return (uint64_t{high} << 32) | starts_[entry];
}

uint32_t LineStore::LineAt(uint64_t offset) const {
  size_t low = 0, high = FileLines();  // the entry wanted is in [low, high)
  while (high - low > 1) {
    const size_t mid = low + (high - low) / 2;
    if (Start(mid) <= offset) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return static_cast<uint32_t>(low + 1);
}

size_t LineStore::HeldBytes() const {
  return block_.size() + (starts_.size() + high_words_.size()) * sizeof(uint32_t);
}

size_t LineStore::BytesFree() const {
  const size_t held = HeldBytes();
  return held >= limit_ ? 0 : limit_ - held;
}

bool LineStore::AddStart(uint64_t offset) {
  const size_t new_high_words = static_cast<size_t>(offset >> 32) - high_words_.size();
  if (HeldBytes() + (1 + new_high_words) * sizeof(uint32_t) > limit_) return false;
  // The machine running out before the limit is a full store all the same.
  try {
    while ((offset >> 32) > high_words_.size())
      high_words_.push_back(static_cast<uint32_t>(starts_.size()));
    starts_.push_back(static_cast<uint32_t>(offset));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

size_t LineStore::ReadBlock(uint64_t offset, size_t count) {
  block_at_ = offset;
  block_bytes_ = 0;
  while (block_bytes_ < count) {
    const ssize_t n = pread(file_.fd(), block_.data() + block_bytes_, count - block_bytes_,
                            static_cast<off_t>(offset + block_bytes_));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = dos::ErrorFromErrno(errno);
      block_bytes_ = 0;
      return 0;
    }
    block_bytes_ += static_cast<size_t>(n);
  }
  return block_bytes_;
}

int LineStore::Index(const std::string& path, TabLineText expand, size_t* longest) {
  Clear();
  *longest = 0;
  if (int err = file_.Open(path, dos::OpenMode::kRead)) return err;
  if (limit_ < kBlockBytes + sizeof(uint32_t)) {
    full_ = true;
    return 0;
  }
  try {
    block_.resize(kBlockBytes);
    // Room for the line starts at once, so they are not copied as they
    // grow; pages never written cost no memory.
    const long long size = file_.Size();
    starts_.reserve(std::min<size_t>(size > 0 ? static_cast<size_t>(size) / 16 + 2 : 2,
                                     (limit_ - kBlockBytes) / sizeof(uint32_t)));
  } catch (const std::bad_alloc&) {
    full_ = true;
    return 0;
  }
  AddStart(0);
  // The line being read begins at `line_start`; `head` keeps the first
  // characters of one begun in an earlier block.
  uint64_t at = 0, line_start = 0;
  std::string head;
  char last_byte = '\n';  // the last byte of the block before
  auto end_line = [&](const char* text, size_t in_block, uint64_t line_end, uint64_t next_start) {
    // The line ends at `line_end` (its LF or the file's end); its last
    // `in_block` bytes lie at `text`.
    size_t length = static_cast<size_t>(line_end - line_start);
    const char before_end = in_block > 0 ? text[in_block - 1] : last_byte;
    if (length > 0 && before_end == '\r') --length;
    std::string_view shown;
    if (line_start >= at) {
      shown = std::string_view(text, std::min(length, kMaxLineLength));
    } else {
      head.append(text, std::min(in_block, kMaxLineLength - std::min(head.size(), kMaxLineLength)));
      shown = std::string_view(head).substr(0, std::min(length, kMaxLineLength));
    }
    size_t shown_length = shown.size();
    if (std::memchr(shown.data(), '\t', shown.size()) != nullptr)
      shown_length = expand(shown).size();
    *longest = std::max(*longest, shown_length);
    if (!AddStart(next_start)) {
      full_ = true;
      return false;
    }
    head.clear();
    line_start = next_start;
    return true;
  };
  for (;;) {
    const long long n = file_.ReadSome(block_.data(), kBlockBytes);
    if (n < 0) return static_cast<int>(-n);
    if (n == 0) break;
    const char* block = block_.data();
    const char* end = block + n;
    const char* p = block;
    while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p))) {
      const uint64_t line_end = at + static_cast<uint64_t>(nl - block);
      if (!end_line(p, static_cast<size_t>(nl - p), line_end, line_end + 1)) return 0;
      p = nl + 1;
    }
    // The rest of the block begins a line that goes on in the next.
    if (p < end && head.size() < kMaxLineLength)
      head.append(p, std::min(static_cast<size_t>(end - p), kMaxLineLength - head.size()));
    last_byte = end[-1];
    at += static_cast<uint64_t>(n);
  }
  if (at > line_start) {  // a last line without its LF: what `head` holds of it
    const uint64_t file_end = at++;
    if (!end_line(head.data(), 0, file_end, file_end)) return 0;
    last_unterminated_ = true;
  }
  block_bytes_ = 0;
  return 0;
}

LineStore::Head LineStore::HeadAt(uint32_t line, const char* text, size_t available,
                                  std::string_view* head) {
  const uint64_t raw = Start(line) - Start(line - 1);  // with its line end
  const size_t needed = static_cast<size_t>(std::min<uint64_t>(raw, kLineHeadBytes));
  if (available < needed) return Head::kShort;
  size_t length = kMaxLineLength;
  if (raw <= kLineHeadBytes) {
    length = needed;
    if (line < FileLines() || !last_unterminated_) {
      if (text[needed - 1] != '\n') return Head::kChanged;
      --length;
    }
    if (length > 0 && text[length - 1] == '\r') --length;
  }
  if (std::memchr(text, '\n', std::min(length, kMaxLineLength)) != nullptr) return Head::kChanged;
  *head = std::string_view(text, std::min(length, kMaxLineLength));
  return Head::kWhole;
}

std::string LineStore::Line(uint32_t n) {
  if (n < 1 || n > FileLines() || changed_ || error_ != 0) return {};
  const uint64_t from = Start(n - 1);
  const uint64_t needed_from = from > 0 ? from - 1 : 0;  // the LF before the line too
  const uint64_t needed_to = from + std::min<uint64_t>(Start(n) - from, kLineHeadBytes);
  if (needed_from < block_at_ || needed_to > block_at_ + block_bytes_) {
    // The block around the line, so that the lines above and below it
    // are read with it.
    ReadBlock(needed_from > kBlockBytes / 2 ? needed_from - kBlockBytes / 2 : 0, kBlockBytes);
    if (error_ != 0) return {};
  }
  const char* text = block_.data() + (from - block_at_);
  std::string_view head;
  const Head got = needed_to > block_at_ + block_bytes_
                       ? Head::kShort
                       : HeadAt(n, text, block_at_ + block_bytes_ - from, &head);
  if (got != Head::kWhole || (from > 0 && text[-1] != '\n')) {
    changed_ = true;  // cut short, or the lines are no longer where they were
    block_bytes_ = 0;
    return {};
  }
  return std::string(head);
}

uint32_t LineStore::Find(uint32_t after, std::string_view upper_text, TabLineText expand) {
  const uint32_t lines = FileLines();
  if (upper_text.empty() || upper_text.size() > kMaxLineLength || after >= lines || changed_ ||
      error_ != 0)
    return 0;
  const size_t overlap = upper_text.size() - 1;  // a match across two blocks is in the second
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
    // Only two kinds of place need a look at their line: a match of the
    // text, and a tab (its expansion may make or break a match). Every
    // other line is shown as it is and holds no match.
    size_t from = 0;
    const char* match = nullptr;
    const char* tab = nullptr;
    while (from < size) {
      if (match == nullptr || match < block + from) {
        match = static_cast<const char*>(
            memmem(block + from, size - from, upper_text.data(), upper_text.size()));
        if (match == nullptr) match = block + size;
      }
      if (tab == nullptr || tab < block + from) {
        tab = static_cast<const char*>(std::memchr(block + from, '\t', size - from));
        if (tab == nullptr) tab = block + size;
      }
      const char* place = std::min(match, tab);
      if (place >= block + size) break;
      const uint64_t place_at = at + static_cast<uint64_t>(place - block);
      const uint32_t line = LineAt(place_at);
      const uint64_t line_start = Start(line - 1), line_end = Start(line);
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

void LineStore::Clear() {
  file_.Close();
  std::vector<uint32_t>().swap(starts_);
  std::vector<uint32_t>().swap(high_words_);
  std::string().swap(block_);
  block_at_ = 0;
  block_bytes_ = 0;
  last_unterminated_ = false;
  empty_lines_ = 0;
  full_ = false;
  changed_ = false;
  error_ = 0;
}

}  // namespace toolkit
