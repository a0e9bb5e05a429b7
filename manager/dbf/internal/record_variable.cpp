/*
 * Converts dBASE records between their stored form, fixed-width text at the offsets in the field
 * list, and the caller's packed record variable. Both directions walk the fields with a position
 * that starts at 1, behind the deletion flag, and grows by FieldVariableSize, so that function
 * sets the layout for the conversions, for ClearVariable and for RecordVariableSize alike. Numbers
 * with decimals pass through DoubleToReal48 and Real48ToDouble. Buffer sizes are not checked here:
 * the caller must supply buffers that cover all the fields.
 */
#include "manager/dbf/internal/record_variable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/little_endian.h"

namespace dbf {

namespace {

std::string Stored(const Field& f, const uint8_t* record) {
  return std::string(reinterpret_cast<const char*>(record + f.offset),
                     static_cast<size_t>(f.length));
}

// Fills the whole field width: shorter text is padded with blanks and longer text is cut, so
// nothing of an earlier value remains.
void Store(const Field& f, uint8_t* record, const std::string& text) {
  for (int i = 0; i < f.length; ++i) {
    record[f.offset + i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

// Right-aligned in the field width; a number too wide for it fills the
// field with asterisks, as dBASE shows an overflow.
std::string RightAligned(const std::string& text, int width) {
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

size_t FieldVariableSize(const Field& f) { return FieldVariableSize(f.type, f.length, f.decimals); }

size_t RecordVariableSize(const std::vector<Field>& fields) {
  size_t size = 1;
  for (const Field& f : fields) size += FieldVariableSize(f);
  return size;
}

std::string FieldText(const Field& f, const uint8_t* record) {
  std::string stored = Stored(f, record);
  if (f.type == 'D') return DateText(stored);
  return stored;
}

void RecordToVariable(const std::vector<Field>& fields, const uint8_t* record, uint8_t* variable) {
  variable[0] = IsFlagged(record) ? 1 : 0;
  size_t at = 1;
  for (const Field& f : fields) {
    if (f.type == 'C') {  // the most common field, copied without a text in between
      variable[at] = static_cast<uint8_t>(f.length);
      std::memcpy(variable + at + 1, record + f.offset, static_cast<size_t>(f.length));
      at += FieldVariableSize(f);
      continue;
    }
    std::string stored = Stored(f, record);
    switch (f.type) {
      case 'D': le::PutShortString(variable, at, 10, DateText(stored)); break;
      case 'N':
      case 'F':
        if (f.decimals == 0) {
          // strtol skips the blanks that right alignment puts in front. A blank field or one full
          // of asterisks yields 0, so a number that overflowed its field comes back as 0.
          le::PutU32(variable, at, static_cast<uint32_t>(std::strtol(stored.c_str(), nullptr, 10)));
        } else {
          DoubleToReal48(std::strtod(stored.c_str(), nullptr), variable + at);
        }
        break;
      case 'M':
        le::PutU32(variable, at, static_cast<uint32_t>(std::strtol(stored.c_str(), nullptr, 10)));
        break;
      case 'L': {
        char c = stored.empty() ? ' ' : stored[0];
        // Any other character, such as a blank, reads as false, and VariableToRecord then writes
        // it back as F.
        variable[at] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 1 : 0;
        break;
      }
    }
    at += FieldVariableSize(f);
  }
}

void VariableToRecord(const std::vector<Field>& fields, const uint8_t* variable, uint8_t* record) {
  record[0] = variable[0] != 0 ? kFlagged : kNotFlagged;
  size_t at = 1;
  for (const Field& f : fields) {
    switch (f.type) {
      case 'C': {  // as long as the length byte says, blank-padded
        // The length byte comes from the caller, so it is capped at the field width. Without the
        // cap the copy would run into the next field and the padding length below would wrap
        // around.
        const size_t length = std::min<size_t>(variable[at], static_cast<size_t>(f.length));
        std::memcpy(record + f.offset, variable + at + 1, length);
        std::memset(record + f.offset + length, ' ', static_cast<size_t>(f.length) - length);
        break;
      }
      case 'D': Store(f, record, StoredDate(le::ShortString(variable, at, 10))); break;
      case 'N':
      case 'F': {
        char text[64];
        if (f.decimals == 0) {
          std::snprintf(text, sizeof text, "%d", le::S32(variable, at));
        } else {
          std::snprintf(text, sizeof text, "%.*f", f.decimals, Real48ToDouble(variable + at));
        }
        Store(f, record, RightAligned(text, f.length));
        break;
      }
      case 'M': {
        uint32_t block = le::U32(variable, at);
        // Block 0 is stored as blanks, which RecordToVariable reads back as 0.
        Store(f, record,
              block == 0 ? std::string() : RightAligned(std::to_string(block), f.length));
        break;
      }
      case 'L': Store(f, record, variable[at] != 0 ? "T" : "F"); break;
    }
    at += FieldVariableSize(f);
  }
}

void ClearVariable(const std::vector<Field>& fields, uint8_t* variable) {
  variable[0] = 0;
  size_t at = 1;
  for (const Field& f : fields) {
    size_t size = FieldVariableSize(f);
    // Zeros already stand for 0, for false and for a six-byte real of 0; only texts and dates need
    // more.
    std::memset(variable + at, 0, size);
    if (f.type == 'C') {
      variable[at] = static_cast<uint8_t>(f.length);
      std::memset(variable + at + 1, ' ', static_cast<size_t>(f.length));
    } else if (f.type == 'D') {
      le::PutShortString(variable, at, 10, CurrentDateOrder().Blank());
    }
    at += size;
  }
}

// Byte 0: exponent biased by 129 (0 means zero); bytes 1-5: 39 bits of
// mantissa below an implied leading 1, the sign in the top bit of byte 5.
double Real48ToDouble(const uint8_t* b) {
  if (b[0] == 0) return 0.0;
  uint64_t mantissa = 0;
  for (int i = 5; i >= 1; --i) mantissa = (mantissa << 8) | b[i];
  bool negative = (mantissa >> 39) & 1;
  mantissa &= (uint64_t{1} << 39) - 1;
  // The hex bytes 81 00 00 00 00 40 hold exponent 129 and mantissa 2^38, which gives (1 + 0.5) *
  // 2^0 = 1.5.
  double value = std::ldexp(1.0 + static_cast<double>(mantissa) / std::ldexp(1.0, 39), b[0] - 129);
  return negative ? -value : value;
}

void DoubleToReal48(double value, uint8_t* b) {
  std::memset(b, 0, 6);
  // Infinities and NaN have no form in this format and become six zero bytes, as zero does.
  if (value == 0.0 || !std::isfinite(value)) return;
  bool negative = value < 0;
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
  // value = 2^(exponent-1) * (2 * fraction), 2 * fraction in [1, 2)
  int biased = exponent - 1 + 129;
  if (biased <= 0) return;
  if (biased > 255) biased = 255;
  // For -1.5, frexp gives 0.75 and exponent 1, so biased is 129 and the mantissa 0.5 * 2^39 =
  // 2^38. Byte 5 is then 0x40, and 0xC0 once the sign is set.
  uint64_t mantissa =
      static_cast<uint64_t>(std::llround((2.0 * fraction - 1.0) * std::ldexp(1.0, 39)));
  // A value just under 2 can round up to 2^39, which is the sign's bit. Mantissa 0 with the next
  // exponent stands for 2 instead.
  if (mantissa >> 39) {  // rounding carried into the implied bit
    mantissa = 0;
    if (biased < 255) ++biased;
  }
  if (negative) mantissa |= uint64_t{1} << 39;
  b[0] = static_cast<uint8_t>(biased);
  for (int i = 1; i <= 5; ++i) {
    b[i] = static_cast<uint8_t>(mantissa);
    mantissa >>= 8;
  }
}

}  // namespace dbf
