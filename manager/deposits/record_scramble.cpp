#include "manager/deposits/record_scramble.h"

#include <cstring>

#include "platform/base/settings.h"

uint8_t TableScrambleKey() {
  static const uint8_t key = settings::TableKey();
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
