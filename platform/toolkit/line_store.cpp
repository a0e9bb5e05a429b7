#include "platform/toolkit/line_store.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/base/io_error.h"
#include "platform/toolkit/internal/text_bytes.h"

namespace toolkit {

namespace {

// Bytes of a line needed to show it: its first 255 characters, a CR and
// the LF after them.
constexpr size_t kLineHeadBytes = LineStore::kMaxLineLength + 2;

// A line's length in the index that says: a long line, its length kept
// beside.
constexpr uint8_t kLong = 255;
// Lines from one start kept in full to the next.
constexpr size_t kLinesPerStart = 64;

// The bytes of a read kept in front of the next: the end of a line begun
// there, when it is short enough to need its text (254 characters and its
// CR), lies then in one piece with its LF.
constexpr size_t kCarryBytes = 256;

}  // namespace

LineStore::LineStore(size_t limit_bytes) : limit_(limit_bytes) { Clear(); }

uint64_t LineStore::Length(size_t line) const {
  if (lengths_[line] != kLong) return lengths_[line];
  return std::lower_bound(long_lines_.begin(), long_lines_.end(), LongLine{line, 0},
                          [](const LongLine& a, const LongLine& b) { return a.line < b.line; })
      ->length;
}

uint64_t LineStore::Start(size_t line) const {
  uint64_t start = starts_[line / kLinesPerStart];
  for (size_t i = line / kLinesPerStart * kLinesPerStart; i < line; ++i) start += Length(i);
  return start;
}

uint32_t LineStore::LineAt(uint64_t offset) const {
  // The last kept start at or before the offset (not that of the end),
  // then line by line.
  const auto past = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const size_t kept =
      std::min(static_cast<size_t>(past - starts_.begin()) - 1, (lines_ - 1) / kLinesPerStart);
  size_t line = kept * kLinesPerStart;
  for (uint64_t start = starts_[kept]; line + 1 < lines_ && start + Length(line) <= offset; ++line)
    start += Length(line);
  return static_cast<uint32_t>(line + 1);
}

size_t LineStore::HeldBytes() const { return IndexBytes() + lines_; }

size_t LineStore::IndexBytes() const {
  return block_.size() + starts_.size() * sizeof(uint64_t) + long_lines_.size() * sizeof(LongLine);
}

size_t LineStore::BytesFree() const {
  const size_t held = HeldBytes();
  return held >= limit_ ? 0 : limit_ - held;
}

bool LineStore::Reserve(size_t lines) {
  if (lines <= capacity_) return true;
  uint8_t* room = new (std::nothrow) uint8_t[lines];  // pages not written cost no memory
  if (room == nullptr) return false;
  if (lines_ > 0) std::memcpy(room, lengths_.get(), lines_);
  lengths_.reset(room);
  capacity_ = lines;
  return true;
}

bool LineStore::AddLine(uint64_t length, uint64_t next_start) {
  const bool is_long = length >= kLong, keep_start = (lines_ + 1) % kLinesPerStart == 0;
  const size_t more = 1 + (is_long ? sizeof(LongLine) : 0) + (keep_start ? sizeof(uint64_t) : 0);
  if (HeldBytes() + more > limit_) return false;
  // The machine running out before the limit is a full store all the same.
  if (lines_ == capacity_ && !Reserve(std::max<size_t>(64, capacity_ * 2))) return false;
  try {
    if (keep_start && starts_.size() == starts_.capacity()) starts_.reserve(starts_.size() * 2);
    if (is_long) long_lines_.push_back({lines_, length});
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (keep_start) starts_.push_back(next_start);  // room reserved: it cannot throw
  lengths_[lines_++] = is_long ? kLong : static_cast<uint8_t>(length);
  return true;
}

size_t LineStore::ReadBlock(uint64_t offset, size_t count) {
  block_at_ = offset;
  const long long n = file_.ReadAt(block_.data(), count, static_cast<long long>(offset));
  if (n < 0) error_ = static_cast<int>(-n);
  block_bytes_ = n < 0 ? 0 : static_cast<size_t>(n);
  return block_bytes_;
}

int LineStore::Index(const std::string& path, TabLineLength expanded_length, size_t* longest) {
  Clear();
  *longest = 0;
  if (int err = file_.Open(path, dos::OpenMode::kRead)) return err;
  if (limit_ < kBlockBytes + sizeof(uint64_t)) {
    full_ = true;
    return 0;
  }
  try {
    block_.resize(kBlockBytes);
    starts_.reserve(16);
    starts_.push_back(0);
  } catch (const std::bad_alloc&) {
    full_ = true;
    return 0;
  }
  posix_fadvise(file_.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const long long size = file_.Size();
  // Room for the lines at once, so that they are not copied as they grow.
  auto lines_allowed = [&] { return limit_ - std::min(limit_, IndexBytes()); };
  Reserve(std::min<size_t>(size > 0 ? static_cast<size_t>(size) / 16 + 2 : 2, lines_allowed()));
  size_t room = std::min(capacity_, lines_allowed());  // lines that may go in at once
  // Each read goes in after the carried bytes; an LF before the file, so
  // that the first line has no CR before it.
  char* const carry = block_.data();
  char* const read_to = carry + kCarryBytes;
  carry[kCarryBytes - 1] = '\n';
  size_t carried = 1;
  uint64_t at = 0;          // file offset of read_to[0]
  uint64_t line_start = 0;  // of the line being read
  uint64_t tab_after = 0;   // 1 + the offset of the last tab seen, 0 for none
  // Raised as the lines come; a local, which no store to the index may
  // change, and given to the caller on the way out.
  size_t most = 0;
  auto done = [&](int result) {
    *longest = most;
    return result;
  };
  // A line ends at the LF at `nl`, `line_end` in the file; the next begins
  // at `next_start`. Only a line shorter than 255 characters that holds a
  // tab needs its text for its length as shown: tab expansion only
  // lengthens a line.
  auto add_line = [&](const char* nl, uint64_t line_end, uint64_t next_start, bool tab) {
    const size_t raw =
        static_cast<size_t>(std::min<uint64_t>(line_end - line_start, kLineHeadBytes));
    // Only a line longer than the longest yet, with its CR, or one with a
    // tab can be longer as shown.
    if (raw > most || tab) {
      size_t shown = std::min(raw - (raw > 0 && nl[-1] == '\r' ? 1 : 0), kMaxLineLength);
      if (tab && shown < kMaxLineLength && most < kMaxLineLength)
        shown = expanded_length(std::string_view(nl - raw, shown));
      most = std::max(most, shown);
    }
    // Most lines go in at once: room reserved, under the limit, not long,
    // their end no start to keep in full.
    const uint64_t length = next_start - line_start;
    if (lines_ < room && length < kLong && (lines_ + 1) % kLinesPerStart != 0) {
      lengths_[lines_++] = static_cast<uint8_t>(length);
    } else if (!AddLine(length, next_start)) {
      full_ = true;
      return false;
    } else {
      room = std::min(capacity_, lines_allowed());
    }
    line_start = next_start;
    return true;
  };
  for (;;) {
    const long long n = file_.ReadSome(read_to, kBlockBytes - kCarryBytes);
    if (n < 0) return done(static_cast<int>(-n));
    if (n == 0) break;
    // The LFs and tabs of 64 bytes at a time, as bits: lines are short,
    // and a memchr for each costs more than its line's bytes.
    for (size_t i = 0; i < static_cast<size_t>(n); i += 64) {
      const char* const piece = read_to + i;
      const uint64_t piece_at = at + i;
      const size_t count = std::min<size_t>(64, static_cast<size_t>(n) - i);
      const LineEndMasks masks = LineEndsAndTabs(piece, count);
      uint64_t tabs = masks.tabs;
      if (masks.lfs == 0 && tabs == 0) continue;  // within a line
      // Most pieces hold no tab, no line longer than the longest yet (the
      // first that ends here may be; the others are shorter than 63) and
      // no long line, and the index has room for their lines and for one
      // start kept in full: their lengths go in as they are.
      const uint64_t first_raw = piece_at + std::countr_zero(masks.lfs) - line_start;
      if (tabs == 0 && tab_after <= line_start && first_raw <= most && most >= 62 &&
          first_raw + 1 < kLong && lines_ + 64 + sizeof(uint64_t) <= room &&
          starts_.size() < starts_.capacity()) {
        uint8_t* const lengths = lengths_.get();
        size_t lines = lines_;
        bool kept = false;
        for (uint64_t lfs = masks.lfs; lfs != 0; lfs &= lfs - 1) {
          const uint64_t next = piece_at + static_cast<unsigned>(std::countr_zero(lfs)) + 1;
          lengths[lines++] = static_cast<uint8_t>(next - line_start);
          line_start = next;
          if (lines % kLinesPerStart == 0) {
            starts_.push_back(next);  // its room is there: it cannot throw
            kept = true;
          }
        }
        lines_ = lines;
        if (kept) room = std::min(capacity_, lines_allowed());
        continue;
      }
      for (uint64_t lfs = masks.lfs; lfs != 0; lfs &= lfs - 1) {
        const auto bit = static_cast<unsigned>(__builtin_ctzll(lfs));
        const uint64_t before = (uint64_t{1} << bit) - 1;
        if ((tabs & before) != 0) {
          tab_after = piece_at + HighestBit(tabs & before) + 1;
          tabs &= ~before;
        }
        if (!add_line(piece + bit, piece_at + bit, piece_at + bit + 1, tab_after > line_start))
          return done(0);
      }
      if (tabs != 0) tab_after = piece_at + HighestBit(tabs) + 1;
    }
    const char* const end = read_to + n;
    // The last bytes read go in front of the next read.
    carried = std::min(kCarryBytes, carried + static_cast<size_t>(n));
    std::memmove(read_to - carried, end - carried, carried);
    at += static_cast<uint64_t>(n);
  }
  if (at > line_start) {  // a last line without its LF
    if (!add_line(read_to, at, at, tab_after > line_start)) return done(0);
    last_unterminated_ = true;
  }
  block_bytes_ = 0;
  return done(0);
}

LineStore::Head LineStore::HeadAt(uint32_t line, const char* text, size_t available,
                                  std::string_view* head) {
  const uint64_t raw = Length(line - 1);  // with its line end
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
  const uint64_t needed_to = from + std::min<uint64_t>(Length(n - 1), kLineHeadBytes);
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

void LineStore::Clear() {
  file_.Close();
  lengths_.reset();
  lines_ = capacity_ = 0;
  std::vector<uint64_t>().swap(starts_);
  std::vector<LongLine>().swap(long_lines_);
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
