#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The line store's work on the bytes of a file: where line ends and tabs
// stand among 64 of them, letters folded to capitals. Internal to the
// toolkit.
namespace toolkit {

struct LineEndMasks {
  uint64_t lfs = 0, tabs = 0;  // bit i set: text[i] is an LF, a tab
};

#if defined(__SSE2__)
namespace internal {
// Bits 16 * i to 16 * i + 15 of both masks.
inline void AddSixteen(const char* text, int i, LineEndMasks& masks) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
  const auto lfs =
      static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
  const auto tabs =
      static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
  masks.lfs |= uint64_t{lfs} << (16 * i);
  masks.tabs |= uint64_t{tabs} << (16 * i);
}
}  // namespace internal
#endif

// The masks of the first `count` bytes of `text` (at most 64). A whole 64
// is compared sixteen bytes at a time: on a file of short lines that is
// some twice as fast as a memchr for each line.
inline LineEndMasks LineEndsAndTabs(const char* text, size_t count) {
  LineEndMasks masks;
#if defined(__SSE2__)
  if (count == 64) {
    internal::AddSixteen(text, 0, masks);
    internal::AddSixteen(text, 1, masks);
    internal::AddSixteen(text, 2, masks);
    internal::AddSixteen(text, 3, masks);
    return masks;
  }
#endif
  for (size_t i = 0; i < count; ++i) {
    masks.lfs |= uint64_t{text[i] == '\n'} << i;
    masks.tabs |= uint64_t{text[i] == '\t'} << i;
  }
  return masks;
}

// The highest bit set in a mask that is not 0.
inline unsigned HighestBit(uint64_t mask) {
  return 63u - static_cast<unsigned>(__builtin_clzll(mask));
}

// Letters a to z as capitals, in place; bytes from 128 on are left alone.
void FoldLetters(char* text, size_t size);
// The longest piece of a text between blanks (the first of equal ones);
// empty for a text of blanks only.
std::string_view LongestPieceWithoutBlanks(std::string_view text);

}  // namespace toolkit
