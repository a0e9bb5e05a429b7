#include "platform/toolkit/internal/text_bytes.h"

#include <algorithm>
#include <cstring>

namespace toolkit {

// Eight bytes at a time, each byte's low seven bits compared with 'a' and
// 'z' by adding to them, so that no carry crosses into the next byte.
void FoldLetters(char* text, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x80 * kOnes;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    const uint64_t low = word & ~kHigh;
    const uint64_t from_a = low + (0x80 - 'a') * kOnes;      // high bit: at least 'a'
    const uint64_t past_z = low + (0x80 - 'z' - 1) * kOnes;  // high bit: above 'z'
    word ^= (from_a & ~past_z & ~word & kHigh) >> 2;         // 0x80 >> 2 is the case bit
    std::memcpy(text + i, &word, 8);
  }
  for (; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    text[i] = static_cast<char>(static_cast<unsigned>(c - 'a') < 26u ? c - ('a' - 'A') : c);
  }
}

std::string_view LongestPieceWithoutBlanks(std::string_view text) {
  std::string_view longest;
  for (size_t from = 0; from < text.size();) {
    const size_t piece = text.find_first_not_of(' ', from);
    if (piece == std::string_view::npos) break;
    const size_t piece_end = std::min(text.find(' ', piece), text.size());
    if (piece_end - piece > longest.size()) longest = text.substr(piece, piece_end - piece);
    from = piece_end;
  }
  return longest;
}

}  // namespace toolkit
