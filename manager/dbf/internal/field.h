#pragma once
#include <cstdint>
#include <string>

namespace dbf {

// Byte 0 of a stored record: the deletion flag.
constexpr uint8_t kFlagged = '*';
constexpr uint8_t kNotFlagged = ' ';

// Whether a record, its bytes as stored, carries the deletion flag.
inline bool IsFlagged(const uint8_t* record) { return record[0] == kFlagged; }

// One field of an open table as its descriptor gives it.
struct Field {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
  int offset = 0;  // inside the record, the deletion flag being byte 0
};

}  // namespace dbf
