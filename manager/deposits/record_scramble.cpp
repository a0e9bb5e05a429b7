#include "manager/deposits/record_scramble.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kBuiltInTableKey = 0xB7;

}  // namespace

uint8_t TableScrambleKey() {
  static const uint8_t key = [] {
    const char* setting = std::getenv("GTV_TABLE_KEY");
    if (setting == nullptr || *setting == '\0') return kBuiltInTableKey;
    char* end = nullptr;
    long value = std::strtol(setting, &end, 0);
    if (*end != '\0' || value < 1 || value > 255) return kBuiltInTableKey;
    return static_cast<uint8_t>(value);
  }();
  return key;
}

void ScrambleRecord(uint8_t* bytes, size_t count) {
  const uint8_t key = TableScrambleKey();
  // Eight bytes at a time: every record read and written passes here.
  const uint64_t wide = 0x0101010101010101ull * key;
  size_t i = 1;
  for (; i + 8 <= count; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, bytes + i, 8);
    eight ^= wide;
    std::memcpy(bytes + i, &eight, 8);
  }
  for (; i < count; ++i) bytes[i] ^= key;
}
