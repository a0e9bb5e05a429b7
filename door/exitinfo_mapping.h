#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The field maps between a foreign EXITINFO.BBS record and the RemoteAccess
// 2.00 record. Every layout is a table of field rows; one small engine
// applies a table forward (foreign -> RA 2.00, from a zero record) or back
// (RA 2.00 onto the foreign record the BBS left, which keeps every byte the
// table does not write).
namespace exitinfo {

constexpr size_t kRa200Size = 2363;

enum class Kind : uint8_t { kNone, kByte, kWord, kInteger, kLong, kString, kBlock };

// A field's kind with its size: the character capacity of a string, the
// length of a block; ignored for the fixed kinds.
struct Field {
  Kind kind = Kind::kNone;
  uint16_t size = 0;
};

enum class Forward : uint8_t {
  kNone,
  kCopy,  // same width unchanged; a string cut to the target's capacity
  kZeroExtend,
  kSignExtend,
  kCheckValue,        // CRC of the password text as stored, no folding
  kSexFromAttribute,  // 2 when attribute bit 6 is set, else 1
  kPackedDateToText,  // DOS packed date (high word) -> "MM-DD-YY"
  kSavePassword,      // keeps the text in memory for the way back
};

enum class Back : uint8_t {
  kNone,
  kCopy,
  kLowBits,           // the narrower foreign field takes the low bits
  kAttributeFromSex,  // sex 1 clears attribute bit 6, 2 sets it, else no change
  kTextToPackedDate,  // "MM-DD-YY" -> DOS packed date with a zero time part
  kSavedPassword,     // the text kept by kSavePassword
  kZero,              // the foreign byte is set to 0
};

// One field pair. `count` > 1 stands for a run of equal fields, `foreign_step`
// and `ra_step` bytes apart (menu stack, EMSI strings, counters).
struct FieldRow {
  uint16_t foreign_offset;
  Field foreign;
  uint16_t ra_offset;
  Field ra;
  Forward forward;
  Back back;
  uint8_t count = 1;
  uint8_t foreign_step = 0;
  uint8_t ra_step = 0;
};

// A run of rows; a layout applies its parts in order, so layouts that share
// rows share parts.
using RowParts = std::span<const FieldRow>;

enum class LayoutId { kRa110, kQbbs275, kQbbs276, kQbbs280, kSbbs117 };

struct Layout {
  LayoutId id;
  const char* label;      // in the trace lines: "QBBS 2.76"
  size_t size;            // record size in bytes
  const char* extension;  // of the backup: "276"
  std::span<const RowParts> parts;
};

const Layout& LayoutOf(LayoutId id);

// What a forward conversion keeps in memory for the hand-back of the same
// run: the SuperBBS password text, which must never reach a file other than
// EXITINFO.BBS itself.
struct MappingMemory {
  std::string saved_password;
  void Forget();  // overwrites and empties the saved text
};

// Width in bytes of a field in its record.
size_t FieldWidth(const Field& field);

// A zero RA 2.00 record with the foreign record mapped into it.
std::vector<uint8_t> MapForward(const Layout& layout, std::span<const uint8_t> foreign,
                                MappingMemory& memory);
// The backup record with the RA 2.00 record mapped back onto it.
std::vector<uint8_t> MapBack(const Layout& layout, std::span<const uint8_t> ra,
                             std::span<const uint8_t> backup, const MappingMemory& memory);

}  // namespace exitinfo
