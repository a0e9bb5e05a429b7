/*
 * Turns a password into a 32-bit number by folding a copy of it and running the bytes through a
 * lookup table.
 */
#include "shared/check_value.h"

#include <array>

#include "platform/base/cp437_case.h"
#include "platform/base/secret_memory.h"

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // One step per bit; the polynomial enters whenever a 1 is shifted out, so entry 128 ends as
    // EDB88320h.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

// The IEEE 802.3 / zlib table, built at compile time.
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du);

}  // namespace

std::string FoldPassword(std::string_view password) {
  std::string folded(password);
  for (char& c : folded) c = static_cast<char>(cp437::FoldPasswordChar(static_cast<uint8_t>(c)));
  return folded;
}

uint32_t RawCheckValue(std::string_view text) {
  uint32_t value = 0xFFFFFFFFu;
  for (char c : text) {
    // The single byte FFh picks entry 0, which is 0, and leaves 00FFFFFFh; an empty text leaves
    // FFFFFFFFh.
    value = (value >> 8) ^ kCrcTable[(value ^ static_cast<uint8_t>(c)) & 0xFFu];
  }
  return value;
}

uint32_t CheckValue(std::string_view password) {
  std::string folded = FoldPassword(password);
  const uint32_t value = RawCheckValue(folded);
  secret::Wipe(folded);
  return value;
}
