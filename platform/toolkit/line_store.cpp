#include "platform/toolkit/line_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/io_error.h"

namespace toolkit {

namespace {

// Bytes of a line needed to show it: its first 255 characters, a CR and
// the LF after them.
constexpr size_t kLineHeadBytes = LineStore::kMaxLineLength + 2;

// Letters a to z as capitals, in place.
void FoldLetters(char* text, size_t size) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i before_a = _mm_set1_epi8('a' - 1), after_z = _mm_set1_epi8('z' + 1);
  const __m128i case_bit = _mm_set1_epi8('a' - 'A');
  for (; i + 16 <= size; i += 16) {
    __m128i* at = reinterpret_cast<__m128i*>(text + i);
    const __m128i bytes = _mm_loadu_si128(at);
    // Signed compares: the bytes from 128 on are below 'a' there.
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, before_a), _mm_cmplt_epi8(bytes, after_z));
    _mm_storeu_si128(at, _mm_sub_epi8(bytes, _mm_and_si128(letter, case_bit)));
  }
#endif
  for (; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    text[i] = static_cast<char>(static_cast<unsigned>(c - 'a') < 26u ? c - ('a' - 'A') : c);
  }
}

// The first `byte` in [from, end), or end.
const char* FindByte(const char* from, const char* end, char byte) {
  const void* at = std::memchr(from, byte, static_cast<size_t>(end - from));
  return at != nullptr ? static_cast<const char*>(at) : end;
}

// Calls `at_line_end` with every LF in [from, end) in turn, 64 bytes
// compared at a time, until it returns false; false then.
template <typename AtLineEnd>
bool ForEachLineEnd(const char* from, const char* end, AtLineEnd at_line_end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - from >= 64; from += 64) {
    auto lf_bits = [&](int i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))};
    };
    uint64_t mask = lf_bits(0) | lf_bits(1) << 16 | lf_bits(2) << 32 | lf_bits(3) << 48;
    for (; mask != 0; mask &= mask - 1)
      if (!at_line_end(from + __builtin_ctzll(mask))) return false;
  }
#endif
  for (const char* nl = FindByte(from, end, '\n'); nl < end; nl = FindByte(nl + 1, end, '\n'))
    if (!at_line_end(nl)) return false;
  return true;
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
  return block_.size() + (entries_ + high_words_.size()) * sizeof(uint32_t);
}

size_t LineStore::BytesFree() const {
  const size_t held = HeldBytes();
  return held >= limit_ ? 0 : limit_ - held;
}

bool LineStore::Reserve(size_t entries) {
  if (entries <= capacity_) return true;
  uint32_t* room = new (std::nothrow) uint32_t[entries];  // pages not written cost no memory
  if (room == nullptr) return false;
  if (entries_ > 0) std::memcpy(room, starts_.get(), entries_ * sizeof(uint32_t));
  starts_.reset(room);
  capacity_ = entries;
  return true;
}

bool LineStore::AddStart(uint64_t offset) {
  const size_t new_high_words = static_cast<size_t>(offset >> 32) - high_words_.size();
  if (HeldBytes() + (1 + new_high_words) * sizeof(uint32_t) > limit_) return false;
  // The machine running out before the limit is a full store all the same.
  if (entries_ == capacity_ && !Reserve(std::max<size_t>(16, capacity_ * 2))) return false;
  try {
    while ((offset >> 32) > high_words_.size())
      high_words_.push_back(static_cast<uint32_t>(entries_));
  } catch (const std::bad_alloc&) {
    return false;
  }
  starts_[entries_++] = static_cast<uint32_t>(offset);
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

int LineStore::Index(const std::string& path, TabLineLength expanded_length, size_t* longest) {
  Clear();
  *longest = 0;
  if (int err = file_.Open(path, dos::OpenMode::kRead)) return err;
  if (limit_ < kBlockBytes + sizeof(uint32_t)) {
    full_ = true;
    return 0;
  }
  try {
    block_.resize(kBlockBytes);
  } catch (const std::bad_alloc&) {
    full_ = true;
    return 0;
  }
  // Room for the line starts at once, so they are not copied as they grow.
  const long long size = file_.Size();
  Reserve(std::min<size_t>(size > 0 ? static_cast<size_t>(size) / 16 + 2 : 2,
                           (limit_ - kBlockBytes) / sizeof(uint32_t)));
  AddStart(0);
  const size_t max_entries = (limit_ - kBlockBytes) / sizeof(uint32_t);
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
      shown_length = expanded_length(shown);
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
    // Lines that begin in this block, in the same 4 GiB of the file, with
    // room reserved for their start: a tight loop on local copies.
    const size_t room = std::min(capacity_, max_entries - high_words_.size());
    const char* tab = FindByte(block, end, '\t');
    uint32_t* starts = starts_.get();
    size_t entries = entries_, most = *longest;
    uint64_t start = line_start;
    const uint64_t same_high = uint64_t{high_words_.size()};
    const bool whole = ForEachLineEnd(block, end, [&](const char* nl) {
      const uint64_t line_end = at + static_cast<uint64_t>(nl - block);
      if (start >= at && entries < room && ((line_end + 1) >> 32) == same_high) {
        size_t length = static_cast<size_t>(nl - p);
        if (length > 0 && nl[-1] == '\r') --length;
        size_t shown = std::min(length, kMaxLineLength);
        if (tab < p) tab = FindByte(p, end, '\t');
        if (tab < p + shown) shown = expanded_length(std::string_view(p, shown));
        if (shown > most) most = shown;
        starts[entries++] = static_cast<uint32_t>(line_end + 1);
        start = line_end + 1;
      } else {
        entries_ = entries;
        line_start = start;
        *longest = most;
        if (!end_line(p, static_cast<size_t>(nl - p), line_end, line_end + 1)) return false;
        starts = starts_.get();
        entries = entries_;
        start = line_start;
        most = *longest;
      }
      p = nl + 1;
      return true;
    });
    entries_ = entries;
    line_start = start;
    *longest = most;
    if (!whole) return 0;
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
  } else if (file_.Size() < static_cast<long long>(needed_to)) {
    // The block still holds the line, but the file was cut short since.
    changed_ = true;
    block_bytes_ = 0;
    return {};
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
  // Tab expansion only makes blanks: every match, in a line with tabs or
  // not, holds the text's longest piece without blanks as it is in the
  // file. So only the places of that piece need a look at their line;
  // for a text of blanks only, the places of the text and of every tab.
  std::string_view needle;
  for (size_t from = 0; from < upper_text.size();) {
    const size_t piece = upper_text.find_first_not_of(' ', from);
    if (piece == std::string_view::npos) break;
    const size_t piece_end = std::min(upper_text.find(' ', piece), upper_text.size());
    if (piece_end - piece > needle.size()) needle = upper_text.substr(piece, piece_end - piece);
    from = piece_end;
  }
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
  starts_.reset();
  entries_ = capacity_ = 0;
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
