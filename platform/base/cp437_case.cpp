/*
 * Changes the case of code page 437 bytes through small pair tables, a separate one for each
 * mapping. ASCII letters are handled by range and the rest goes to Lookup. The proper-case and
 * password functions search their pairs at each call, while KeyUpper and NameLower read 256-entry
 * tables built from theirs at compile time.
 */
#include "platform/base/cp437_case.h"

#include <array>

namespace cp437 {

namespace {

struct Pair {
  uint8_t from;
  uint8_t to;
};

// A code without a pair comes back unchanged, so the tables list only what changes.
template <size_t N>
constexpr uint8_t Lookup(const Pair (&table)[N], uint8_t c) {
  for (const Pair& p : table) {
    if (p.from == c) return p.to;
  }
  return c;
}

// Pairs ending in a plain letter cannot be undone: 131 becomes 'A', which ProperSmall turns into
// 'a', not 131.
constexpr Pair kProperCapital[] = {
    {132, 142}, {134, 143}, {135, 128}, {130, 144}, {145, 146}, {148, 153}, {129, 154},
    {164, 165}, {131, 'A'}, {133, 'A'}, {160, 'A'}, {136, 'E'}, {137, 'E'}, {138, 'E'},
    {139, 'I'}, {140, 'I'}, {141, 'I'}, {161, 'I'}, {147, 'O'}, {149, 'O'}, {162, 'O'},
    {150, 'U'}, {151, 'U'}, {163, 'U'}, {152, 'Y'},
};

constexpr Pair kProperSmall[] = {
    {128, 135}, {142, 132}, {143, 134}, {144, 130}, {146, 145}, {153, 148}, {154, 129}, {165, 164},
};

// Code 134 is left alone here, though KeyUpper makes it 143. Another pair would change the check
// value of passwords holding that letter.
constexpr Pair kPasswordFold[] = {{132, 142}, {130, 144}, {148, 153}, {129, 154}};

constexpr Pair kKeyUpper[] = {
    {129, 154}, {130, 144}, {132, 142}, {134, 143}, {135, 128}, {145, 146}, {148, 153}, {164, 165},
};

constexpr Pair kNameLower[] = {
    {142, 132}, {153, 148}, {154, 129}, {165, 164}, {144, 130}, {143, 134}, {128, 135}, {146, 145},
};

bool IsSmallAscii(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool IsCapitalAscii(uint8_t c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

uint8_t ProperCapital(uint8_t c) {
  if (IsSmallAscii(c)) return static_cast<uint8_t>(c - 32);
  return Lookup(kProperCapital, c);
}

uint8_t ProperSmall(uint8_t c) {
  if (IsCapitalAscii(c)) return static_cast<uint8_t>(c + 32);
  return Lookup(kProperSmall, c);
}

std::string ProperCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(out[i]);
    // The previous byte is already converted, but blank and "-" map to themselves and nothing else
    // maps to them: "ANNA-LENA" gives "Anna-Lena".
    bool capital = i == 0 || out[i - 1] == ' ' || out[i - 1] == '-';
    out[i] = static_cast<char>(capital ? ProperCapital(c) : ProperSmall(c));
  }
  return out;
}

uint8_t FoldPasswordChar(uint8_t c) {
  if (IsSmallAscii(c)) return static_cast<uint8_t>(c - 32);
  return Lookup(kPasswordFold, c);
}

namespace {

// KeyUpper of every code at once, made when compiling: index keys and
// searches fold every character of every record.
constexpr std::array<uint8_t, 256> MakeKeyUpperTable() {
  std::array<uint8_t, 256> to{};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int c = 0; c < 256; ++c) {
    const uint8_t u = static_cast<uint8_t>(c);
    to[static_cast<size_t>(c)] =
        u >= 'a' && u <= 'z' ? static_cast<uint8_t>(u - 32) : Lookup(kKeyUpper, u);
  }
  return to;
}

constexpr std::array<uint8_t, 256> kKeyUpperTable = MakeKeyUpperTable();

// NameLower likewise: the import lower-cases every name.
constexpr std::array<uint8_t, 256> MakeNameLowerTable() {
  std::array<uint8_t, 256> to{};
  for (int c = 0; c < 256; ++c) {
    const uint8_t u = static_cast<uint8_t>(c);
    to[static_cast<size_t>(c)] =
        u >= 'A' && u <= 'Z' ? static_cast<uint8_t>(u + 32) : Lookup(kNameLower, u);
  }
  return to;
}

constexpr std::array<uint8_t, 256> kNameLowerTable = MakeNameLowerTable();

}  // namespace

uint8_t KeyUpper(uint8_t c) { return kKeyUpperTable[c]; }

std::string KeyUpper(std::string_view text) {
  std::string out(text);
  // Where char is signed, code 132 is -124, so it needs the cast before it can be an index.
  for (char& c : out) c = static_cast<char>(kKeyUpperTable[static_cast<uint8_t>(c)]);
  return out;
}

void KeyUpperInPlace(uint8_t* text, size_t count) {
  for (size_t i = 0; i < count; ++i) text[i] = kKeyUpperTable[text[i]];
}

uint8_t NameLower(uint8_t c) { return kNameLowerTable[c]; }

void NameLowerInPlace(uint8_t* text, size_t count) {
  for (size_t i = 0; i < count; ++i) text[i] = kNameLowerTable[text[i]];
}

}  // namespace cp437
