#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Field access for fixed-size binary records: explicit offsets, little-endian.
namespace le {

inline uint8_t U8(const uint8_t* rec, size_t off) { return rec[off]; }
inline uint16_t U16(const uint8_t* rec, size_t off) {
  return static_cast<uint16_t>(rec[off] | (rec[off + 1] << 8));
}
inline int16_t S16(const uint8_t* rec, size_t off) { return static_cast<int16_t>(U16(rec, off)); }
inline uint32_t U32(const uint8_t* rec, size_t off) {
  return static_cast<uint32_t>(rec[off]) | (static_cast<uint32_t>(rec[off + 1]) << 8) |
         (static_cast<uint32_t>(rec[off + 2]) << 16) | (static_cast<uint32_t>(rec[off + 3]) << 24);
}
inline int32_t S32(const uint8_t* rec, size_t off) { return static_cast<int32_t>(U32(rec, off)); }
inline uint64_t U64(const uint8_t* rec, size_t off) {
  return static_cast<uint64_t>(U32(rec, off)) | (static_cast<uint64_t>(U32(rec, off + 4)) << 32);
}

inline void PutU8(uint8_t* rec, size_t off, uint8_t v) { rec[off] = v; }
inline void PutU16(uint8_t* rec, size_t off, uint16_t v) {
  rec[off] = static_cast<uint8_t>(v);
  rec[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* rec, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) rec[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* rec, size_t off, uint64_t v) {
  for (int i = 0; i < 8; ++i) rec[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Short string: a length byte followed by `capacity` character slots. A
// length byte above the capacity counts as the capacity.
inline std::string ShortString(const uint8_t* rec, size_t off, size_t capacity) {
  size_t len = rec[off] > capacity ? capacity : rec[off];
  return std::string(reinterpret_cast<const char*>(rec + off + 1), len);
}
// Stores `text` (cut to `capacity`) and zeroes the slots behind it.
inline void PutShortString(uint8_t* rec, size_t off, size_t capacity, std::string_view text) {
  size_t len = text.size() > capacity ? capacity : text.size();
  rec[off] = static_cast<uint8_t>(len);
  for (size_t i = 0; i < capacity; ++i) {
    rec[off + 1 + i] = i < len ? static_cast<uint8_t>(text[i]) : 0;
  }
}

}  // namespace le
