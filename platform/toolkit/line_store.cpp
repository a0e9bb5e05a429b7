#include "platform/toolkit/line_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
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

// The bytes of a read kept in front of the next: the end of a line begun
// there, when it is short enough to need its text (254 characters and its
// CR), lies then in one piece with its LF.
constexpr size_t kCarryBytes = 256;

// One bit for each LF, and one for each tab, of the 64 bytes at `from`.
struct LineEndBits {
  uint64_t lf = 0, tab = 0;
};

#if defined(__SSE2__)
uint64_t Mask16(const char* from, __m128i byte) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, byte)));
}
#endif

LineEndBits BitsOf64(const char* from) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), tab = _mm_set1_epi8('\t');
  return {Mask16(from, lf) | Mask16(from + 16, lf) << 16 | Mask16(from + 32, lf) << 32 |
              Mask16(from + 48, lf) << 48,
          Mask16(from, tab) | Mask16(from + 16, tab) << 16 | Mask16(from + 32, tab) << 32 |
              Mask16(from + 48, tab) << 48};
#else
  LineEndBits bits;
  for (int i = 0; i < 64; ++i) {
    bits.lf |= uint64_t{from[i] == '\n'} << i;
    bits.tab |= uint64_t{from[i] == '\t'} << i;
  }
  return bits;
#endif
}

// The same for the `count` (below 64) bytes at `from`.
LineEndBits BitsOfFew(const char* from, size_t count) {
  LineEndBits bits;
  for (size_t i = 0; i < count; ++i) {
    bits.lf |= uint64_t{from[i] == '\n'} << i;
    bits.tab |= uint64_t{from[i] == '\t'} << i;
  }
  return bits;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) uint64_t Mask64Avx2(__m256i low, __m256i high, __m256i byte) {
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, byte)))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, byte)))} << 32;
}

__attribute__((target("avx2"))) LineEndBits BitsOf64Avx2(const char* from) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
  return {Mask64Avx2(low, high, _mm256_set1_epi8('\n')),
          Mask64Avx2(low, high, _mm256_set1_epi8('\t'))};
}

bool CpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
#else
// Other processors take the plain path.
LineEndBits BitsOf64Avx2(const char* from) { return BitsOf64(from); }
bool CpuHasAvx2() { return false; }
#endif

// The bits of the 64 bytes at `from`, the fastest way the machine has.
LineEndBits BitsOf64Best(const char* from, bool avx2) {
  return avx2 ? BitsOf64Avx2(from) : BitsOf64(from);
}

// Reads `count` bytes at `offset`; the number read, or -(error number).
long long ReadAt(int fd, char* to, size_t count, uint64_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, to + done, count - done, static_cast<off_t>(offset + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -dos::ErrorFromErrno(errno);
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<long long>(done);
}

// One thread's share of a big file's index: first the LFs in its part are
// counted, then the start after each is written where the parts before
// leave off, with the longest line (as shown) that ends in the part.
struct Part {
  uint64_t from = 0, to = 0;
  std::unique_ptr<char[]> buffer;  // the carried bytes, then the read
  size_t lines = 0;
  size_t longest = 0;
  size_t last_shown = 0;  // the shown length of a line the part's end cuts
  int error = 0;          // a DOS error number, or -1 when the file changed
};

void CountPart(int fd, Part& part, size_t block, bool avx2) {
  char* const read_to = part.buffer.get() + kCarryBytes;
  for (uint64_t at = part.from; at < part.to;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(block, part.to - at));
    const long long n = ReadAt(fd, read_to, wanted, at);
    if (n < 0) {
      part.error = static_cast<int>(-n);
      return;
    }
    if (static_cast<size_t>(n) < wanted) {
      part.error = -1;
      return;
    }
    size_t i = 0;
    for (; i + 64 <= wanted; i += 64)
      part.lines += static_cast<size_t>(__builtin_popcountll(BitsOf64Best(read_to + i, avx2).lf));
    part.lines += static_cast<size_t>(std::count(read_to + i, read_to + wanted, '\n'));
    at += wanted;
  }
}

void IndexPart(int fd, Part& part, uint32_t* starts, size_t block, bool avx2,
               LineStore::TabLineLength expanded_length) {
  char* const carry = part.buffer.get();
  char* const read_to = carry + kCarryBytes;
  // The bytes before the part: where the line it begins in starts, and
  // whether a tab is in it.
  const size_t carried = static_cast<size_t>(std::min<uint64_t>(kCarryBytes, part.from));
  uint64_t line_start = 0, tab_after = 0;
  read_to[-1] = '\n';
  if (carried > 0) {
    if (ReadAt(fd, read_to - carried, carried, part.from - carried) !=
        static_cast<long long>(carried)) {
      part.error = -1;
      return;
    }
    const uint64_t carry_at = part.from - carried;
    const void* lf = memrchr(read_to - carried, '\n', carried);
    line_start =
        lf != nullptr
            ? carry_at + static_cast<uint64_t>(static_cast<const char*>(lf) - (read_to - carried)) +
                  1
        : carried < part.from ? carry_at - 1  // longer than any line shown whole
                              : 0;
    for (size_t i = 0; i < carried; ++i)
      if ((read_to - carried)[i] == '\t') tab_after = carry_at + i + 1;
  }
  size_t most = 0, written = 0;
  auto shown_length = [&](const char* nl, uint64_t line_end, bool tab) {
    const size_t raw =
        static_cast<size_t>(std::min<uint64_t>(line_end - line_start, kLineHeadBytes));
    const size_t length = raw - (raw > 0 && nl[-1] == '\r' ? 1 : 0);
    if (length >= LineStore::kMaxLineLength) return LineStore::kMaxLineLength;
    if (!tab || most >= LineStore::kMaxLineLength) return length;
    return expanded_length(std::string_view(nl - raw, length));
  };
  for (uint64_t at = part.from; at < part.to;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(block, part.to - at));
    const long long n = ReadAt(fd, read_to, wanted, at);
    if (n != static_cast<long long>(wanted)) {
      part.error = n < 0 ? static_cast<int>(-n) : -1;
      return;
    }
    const char* const end = read_to + wanted;
    for (const char* from = read_to; from < end; from += 64) {
      const size_t count = std::min<size_t>(64, static_cast<size_t>(end - from));
      const LineEndBits bits = count == 64 ? BitsOf64Best(from, avx2) : BitsOfFew(from, count);
      const uint64_t from_at = at + static_cast<uint64_t>(from - read_to);
      for (uint64_t lf = bits.lf; lf != 0; lf &= lf - 1) {
        const int bit = __builtin_ctzll(lf);
        const uint64_t line_end = from_at + static_cast<uint64_t>(bit);
        const bool tab = (bits.tab & ((uint64_t{1} << bit) - 1)) != 0 || tab_after > line_start;
        const size_t shown = shown_length(from + bit, line_end, tab);
        most = shown > most ? shown : most;
        if (written == part.lines) {  // more than counted: the file changed
          part.error = -1;
          return;
        }
        starts[written++] = static_cast<uint32_t>(line_end + 1);
        line_start = line_end + 1;
      }
      if (bits.tab != 0)
        tab_after = from_at + 64 - static_cast<uint64_t>(__builtin_clzll(bits.tab));
    }
    const size_t keep =
        std::min(kCarryBytes, static_cast<size_t>(at + wanted - part.from) + carried);
    std::memmove(read_to - keep, end - keep, keep);
    at += wanted;
  }
  if (written != part.lines) {
    part.error = -1;
    return;
  }
  part.longest = most;
  if (part.to > line_start)
    part.last_shown = shown_length(read_to, part.to, tab_after > line_start);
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
  posix_fadvise(file_.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const long long size = file_.Size();
  int error = 0;
  if (size > 0 && IndexInParts(static_cast<uint64_t>(size), expanded_length, longest, &error))
    return error;
  // Room for the line starts at once, so they are not copied as they grow.
  const size_t max_entries = (limit_ - kBlockBytes) / sizeof(uint32_t);
  Reserve(std::min<size_t>(size > 0 ? static_cast<size_t>(size) / 16 + 2 : 2, max_entries));
  AddStart(0);
  // Each read goes in after the carried bytes; an LF before the file, so
  // that the first line has no CR before it.
  char* const carry = block_.data();
  char* const read_to = carry + kCarryBytes;
  const size_t read_size = kBlockBytes - kCarryBytes;
  const bool avx2 = CpuHasAvx2();
  carry[kCarryBytes - 1] = '\n';
  size_t carried = 1;
  uint64_t at = 0;          // file offset of read_to[0]
  uint64_t line_start = 0;  // of the line being read
  uint64_t tab_after = 0;   // 1 + the offset of the last tab seen, 0 for none
  size_t most = 0;
  // A line ends at the LF at `nl`, `line_end` in the file: its length as
  // shown. Only a line shorter than 255 characters that holds a tab needs
  // its text; tab expansion only lengthens a line.
  auto shown_length = [&](const char* nl, uint64_t line_end, bool tab) {
    const size_t raw =
        static_cast<size_t>(std::min<uint64_t>(line_end - line_start, kLineHeadBytes));
    const size_t length = raw - (raw > 0 && nl[-1] == '\r' ? 1 : 0);
    if (length >= kMaxLineLength) return kMaxLineLength;
    if (!tab || most >= kMaxLineLength) return length;
    return expanded_length(std::string_view(nl - raw, length));
  };
  // The slow way for one line: the limit, the room and the high words.
  auto add_line = [&](const char* nl, uint64_t line_end, uint64_t next_start, bool tab) {
    const size_t shown = shown_length(nl, line_end, tab);
    if (!AddStart(next_start)) {
      full_ = true;
      return false;
    }
    most = std::max(most, shown);
    line_start = next_start;
    return true;
  };
  for (;;) {
    const long long n = file_.ReadSome(read_to, read_size);
    if (n < 0) return static_cast<int>(-n);
    if (n == 0) break;
    const char* const end = read_to + n;
    for (const char* from = read_to; from < end; from += 64) {
      const size_t count = std::min<size_t>(64, static_cast<size_t>(end - from));
      const LineEndBits bits =
          count == 64 ? (avx2 ? BitsOf64Avx2(from) : BitsOf64(from)) : BitsOfFew(from, count);
      const uint64_t from_at = at + static_cast<uint64_t>(from - read_to);
      if (bits.lf != 0) {
        // Lines that end here, with room for their starts in the same
        // 4 GiB of the file: a tight loop on local copies.
        const uint64_t high = high_words_.size();
        const bool fast = entries_ + 64 <= std::min(capacity_, max_entries - high) &&
                          (from_at >> 32) == high && ((from_at + 64) >> 32) == high;
        uint32_t* const starts = starts_.get();
        for (uint64_t lf = bits.lf; lf != 0; lf &= lf - 1) {
          const int bit = __builtin_ctzll(lf);
          const uint64_t tabs_before = bits.tab & ((uint64_t{1} << bit) - 1);
          const uint64_t line_end = from_at + static_cast<uint64_t>(bit);
          const bool tab = tabs_before != 0 || tab_after > line_start;
          if (fast) {
            const size_t shown = shown_length(from + bit, line_end, tab);
            most = shown > most ? shown : most;
            starts[entries_++] = static_cast<uint32_t>(line_end + 1);
            line_start = line_end + 1;
          } else if (!add_line(from + bit, line_end, line_end + 1, tab)) {
            *longest = most;
            return 0;
          }
        }
      }
      if (bits.tab != 0)
        tab_after = from_at + 64 - static_cast<uint64_t>(__builtin_clzll(bits.tab));
    }
    // The last bytes read go in front of the next read.
    carried = std::min(kCarryBytes, carried + static_cast<size_t>(n));
    std::memmove(read_to - carried, end - carried, carried);
    at += static_cast<uint64_t>(n);
  }
  if (at > line_start) {  // a last line without its LF
    if (!add_line(read_to, at, at, tab_after > line_start)) {
      *longest = most;
      return 0;
    }
    last_unterminated_ = true;
  }
  *longest = most;
  block_bytes_ = 0;
  return 0;
}

bool LineStore::IndexInParts(uint64_t size, TabLineLength expanded_length, size_t* longest,
                             int* error) {
  const size_t threads = std::min<size_t>(kIndexThreads, std::thread::hardware_concurrency());
  // Each part's block counts against the limit while the file is read.
  if (threads < 2 || size < kPartsFromBytes || size >= (uint64_t{1} << 32) ||
      limit_ < (threads + 1) * kBlockBytes)
    return false;
  std::vector<Part> parts(threads);
  for (size_t t = 0; t < threads; ++t) {
    parts[t].from = size * t / threads;
    parts[t].to = size * (t + 1) / threads;
    parts[t].buffer.reset(new (std::nothrow) char[kBlockBytes]);
    if (parts[t].buffer == nullptr) return false;
  }
  const bool avx2 = CpuHasAvx2();
  const size_t block = kBlockBytes - kCarryBytes;
  const int fd = file_.fd();
  // Runs `work` on every part, each but the first in a thread of its own
  // (or here, when no thread can be had).
  auto on_every_part = [&](auto work) {
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work, std::ref(parts[t]));
      } catch (const std::system_error&) {
        work(parts[t]);
      }
    }
    work(parts[0]);
    for (std::thread& helper : helpers) helper.join();
  };
  // Hands a failed read on; a changed file is left to the one pass.
  auto failed = [&] {
    for (const Part& part : parts)
      if (part.error > 0) *error = part.error;
    for (const Part& part : parts)
      if (part.error != 0) return true;
    return false;
  };
  on_every_part([&](Part& part) { CountPart(fd, part, block, avx2); });
  if (failed()) return *error != 0;
  size_t lines = 0;
  for (const Part& part : parts) lines += part.lines;
  if (block_.size() + threads * kBlockBytes + (lines + 2) * sizeof(uint32_t) > limit_ ||
      !Reserve(lines + 2))
    return false;
  starts_[0] = 0;
  std::vector<uint32_t*> part_starts;
  uint32_t* next = starts_.get() + 1;
  for (const Part& part : parts) {
    part_starts.push_back(next);
    next += part.lines;
  }
  on_every_part([&](Part& part) {
    IndexPart(fd, part, part_starts[static_cast<size_t>(&part - parts.data())], block, avx2,
              expanded_length);
  });
  if (failed()) return *error != 0;
  entries_ = 1 + lines;
  for (const Part& part : parts) *longest = std::max(*longest, part.longest);
  if (size > Start(entries_ - 1)) {  // a last line without its LF
    *longest = std::max(*longest, parts.back().last_shown);
    starts_[entries_++] = static_cast<uint32_t>(size);
    last_unterminated_ = true;
  }
  block_bytes_ = 0;
  return true;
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
