#include "vault/recovery_key.h"

#include <cstdint>
#include <cstring>

namespace vault {

namespace {

constexpr char kSymbols[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ*~$=U";  // 32 values, 5 more checks
constexpr int kDataSymbols = 4;                                       // 20 bits a group
// 13 groups of 20 bits hold 260: the last group's lowest 4 are spare.
constexpr uint32_t kSpareMask =
    (1u << (kRecoveryGroups * kDataSymbols * 5 - kRecoveryKeySize * 8)) - 1;

// The value of a typed symbol, or -1.
int ValueOf(char c, bool check) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == 'O') c = '0';
  if (c == 'I' || c == 'L') c = '1';
  for (int v = 0; v < (check ? 37 : 32); ++v)
    if (kSymbols[v] == c) return v;
  return -1;
}

// Bit `i` of the key, counted from the first byte's highest; past the end 0.
int Bit(const Secret& key, size_t i) {
  if (i >= key.size() * 8) return 0;
  return (key.data()[i / 8] >> (7 - i % 8)) & 1;
}

}  // namespace

std::string RecoveryKeyText(const Secret& key) {
  std::string text;
  size_t bit = 0;
  for (int g = 0; g < kRecoveryGroups; ++g) {
    if (g > 0) text += ' ';
    uint32_t group = 0;
    for (int s = 0; s < kDataSymbols; ++s) {
      int v = 0;
      for (int b = 0; b < 5; ++b) v = v << 1 | Bit(key, bit++);
      text += kSymbols[v];
      group = group << 5 | static_cast<uint32_t>(v);
    }
    text += kSymbols[group % 37];
  }
  return text;
}

RecoveryKeyRead ReadRecoveryKey(std::string_view text, Secret& key) {
  RecoveryKeyRead read;
  std::string symbols;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    symbols += c;
  }
  if (symbols.size() != static_cast<size_t>(kRecoveryGroups * (kDataSymbols + 1))) {
    read.problem = "A recovery key has 13 groups of five symbols; this one has " +
                   std::to_string(symbols.size()) + " symbols.";
    return read;
  }
  std::memset(key.data(), 0, key.size());
  size_t bit = 0;
  for (int g = 0; g < kRecoveryGroups; ++g) {
    uint32_t group = 0;
    bool readable = true;
    for (int s = 0; s < kDataSymbols; ++s) {
      const int v = ValueOf(symbols[static_cast<size_t>(g * 5 + s)], false);
      if (v < 0) readable = false;
      group = group << 5 | static_cast<uint32_t>(v < 0 ? 0 : v);
      for (int b = 4; b >= 0; --b, ++bit) {
        if (bit < key.size() * 8 && ((v >> b) & 1) != 0)
          key.data()[bit / 8] |= static_cast<uint8_t>(1 << (7 - bit % 8));
      }
    }
    const int check = ValueOf(symbols[static_cast<size_t>(g * 5 + 4)], true);
    // The last group's low bits lie past the key's end and are written as
    // zeros: any other value would be a second text for the same key.
    const bool spare_bits_clear = bit <= key.size() * 8 || (group & kSpareMask) == 0;
    if (!readable || check < 0 || static_cast<uint32_t>(check) != group % 37 || !spare_bits_clear) {
      read.bad_group = g + 1;
      read.problem = "Group " + std::to_string(g + 1) + " of the recovery key is mistyped.";
      std::memset(key.data(), 0, key.size());
      return read;
    }
  }
  read.ok = true;
  return read;
}

}  // namespace vault
