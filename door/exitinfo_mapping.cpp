/*
 * Translates the EXITINFO record of one of five other layouts into the RA 2.00 record and back,
 * driven by tables instead of code for each format. A layout is a list of row tables, and a row
 * gives one field's place in both records and the action for each direction. MapForward applies
 * the rows to a zeroed RA record. MapBack applies the same rows, in the same order, to a copy of
 * the backup, so bytes that no row writes come back as the backup has them. MappingMemory carries
 * the SuperBBS password text from the first pass to the second.
 */
#include "door/exitinfo_mapping.h"

#include <algorithm>
#include <cstring>

#include "platform/base/little_endian.h"
#include "shared/check_value.h"

namespace exitinfo {

namespace {

constexpr Field kByte{Kind::kByte, 1};
constexpr Field kWord{Kind::kWord, 2};
// As wide as kWord. The kind does not decide the sign, the row's action does: some kWord rows are
// sign-extended and a kInteger row is zero-extended.
constexpr Field kInteger{Kind::kInteger, 2};
constexpr Field kLong{Kind::kLong, 4};
constexpr Field kNoField{};
// The capacity leaves out the length byte, so Str(35) at 241 takes 36 bytes and the next field
// starts at 277.
constexpr Field Str(uint16_t capacity) { return {Kind::kString, capacity}; }
constexpr Field Block(uint16_t length) { return {Kind::kBlock, length}; }

using F = Forward;
using B = Back;

// RemoteAccess 1.10, 1493 bytes.
constexpr FieldRow kRa110Rows[] = {
    {0, kWord, 0, kWord, F::kCopy, B::kCopy},
    {2, Block(168), 2, Block(168), F::kCopy, B::kCopy},
    {170, Block(71), 170, Block(71), F::kCopy, B::kCopy},
    {241, Str(35), 241, Str(35), F::kCopy, B::kCopy},
    {277, Str(25), 277, Str(25), F::kCopy, B::kCopy},
    {303, Str(15), 624, kLong, F::kCheckValue, B::kNone},
    {319, Str(12), 628, Str(15), F::kCopy, B::kCopy},
    {332, Str(12), 644, Str(15), F::kCopy, B::kCopy},
    {345, Str(5), 660, Str(5), F::kCopy, B::kCopy},
    {351, Str(8), 666, Str(8), F::kCopy, B::kCopy},
    {360, kByte, 675, kByte, F::kCopy, B::kCopy},
    {361, Block(4), 677, Block(4), F::kCopy, B::kCopy},
    {365, kWord, 681, kLong, F::kZeroExtend, B::kLowBits, 2, 2, 4},
    {369, kWord, 689, kWord, F::kCopy, B::kCopy},
    {371, kWord, 693, kLong, F::kZeroExtend, B::kLowBits},
    {373, kWord, 691, kWord, F::kCopy, B::kCopy},
    {375, kWord, 697, kLong, F::kZeroExtend, B::kLowBits, 5, 2, 4},
    {385, kInteger, 717, kLong, F::kSignExtend, B::kLowBits},
    {387, kInteger, 721, kInteger, F::kCopy, B::kCopy},
    {389, kWord, 723, kWord, F::kCopy, B::kCopy},
    {391, kByte, 725, kByte, F::kCopy, B::kCopy},
    {392, kByte, 676, kByte, F::kCopy, B::kCopy},
    {393, kByte, 726, kWord, F::kZeroExtend, B::kLowBits},
    {399, Block(19), 1257, Block(19), F::kCopy, B::kCopy},
    {418, kByte, 1276, kByte, F::kCopy, B::kCopy, 2, 1, 1},
    {420, Str(5), 1278, Str(5), F::kCopy, B::kCopy},
    {426, Str(8), 1284, Str(8), F::kCopy, B::kCopy},
    {435, kWord, 1293, kWord, F::kCopy, B::kCopy},
    {437, kLong, 1295, kLong, F::kCopy, B::kCopy},
    {445, kInteger, 1299, kInteger, F::kCopy, B::kCopy},
    {447, kWord, 1301, kWord, F::kCopy, B::kCopy, 3, 2, 2},
    {453, Str(5), 1307, Str(5), F::kCopy, B::kCopy},
    {459, Str(15), 1313, kLong, F::kCheckValue, B::kNone},
    {475, kByte, 1317, kByte, F::kCopy, B::kCopy},
    {476, kInteger, 1318, kInteger, F::kCopy, B::kCopy},
    {478, Str(8), 1320, Str(8), F::kCopy, B::kCopy, 50, 9, 9},
    {928, kByte, 1770, kByte, F::kCopy, B::kCopy},
    {929, Str(35), 507, Str(35), F::kCopy, B::kCopy},
    {965, Str(80), 543, Str(80), F::kCopy, B::kCopy},
    {1046, Str(8), 1128, Str(8), F::kCopy, B::kCopy},
    {1055, kByte, 728, kWord, F::kZeroExtend, B::kLowBits, 25, 1, 2},
    {1080, Str(8), 1137, Str(8), F::kCopy, B::kCopy},
    {1089, Str(8), 1146, Str(8), F::kCopy, B::kCopy},
    {1098, kByte, 1155, kByte, F::kCopy, B::kCopy},
    {1099, kByte, 1194, kWord, F::kZeroExtend, B::kLowBits},
    {1100, kByte, 1196, kWord, F::kZeroExtend, B::kLowBits},
    {1101, kByte, 1156, kByte, F::kCopy, B::kCopy},
    {1102, kByte, 1157, kByte, F::kCopy, B::kCopy},
    {1103, Str(35), 1158, Str(35), F::kCopy, B::kCopy},
    {1182, kByte, 1971, kByte, F::kCopy, B::kCopy, 3, 1, 1},
    {1185, Str(40), 1974, Str(40), F::kCopy, B::kCopy, 5, 41, 41},
    {1390, Block(3), 2179, Block(3), F::kCopy, B::kCopy},
};

// The QuickBBS layouts share their rows but for the password, kilobytes
// today, the birth date and the tail beyond byte 643; each layout lists its
// parts in record order.
constexpr FieldRow kQbbsNameRows[] = {
    {0, kWord, 0, kWord, F::kCopy, B::kCopy},
    {170, Block(71), 170, Block(71), F::kCopy, B::kCopy},
    // The user name goes out as name and handle and comes back from the handle.
    {241, Str(35), 241, Str(35), F::kCopy, B::kNone},
    {241, Str(35), 507, Str(35), F::kCopy, B::kCopy},
    {277, Str(25), 277, Str(25), F::kCopy, B::kCopy},
};
// Nothing is written back, so the password in the handed-back file is the one in the backup.
constexpr FieldRow kQbbsPasswordText[] = {
    {303, Str(15), 624, kLong, F::kCheckValue, B::kNone},
};
// QuickBBS 2.80 holds the password's check value itself.
constexpr FieldRow kQbbs280PasswordValue[] = {
    {305, kLong, 624, kLong, F::kCopy, B::kNone},
};
// The three numbers ending a row are the repeat count and the step in each record: 2, 2, 4 at 365
// takes the words at 365 and 367 to the longs at 681 and 685. Coming back, the longs lose their
// high word and the 15-character strings are cut to 12.
constexpr FieldRow kQbbsUserRows[] = {
    {319, Str(12), 628, Str(15), F::kCopy, B::kCopy},
    {332, Str(12), 644, Str(15), F::kCopy, B::kCopy},
    {345, Str(5), 660, Str(5), F::kCopy, B::kCopy},
    {351, Str(8), 666, Str(8), F::kCopy, B::kCopy},
    // Attribute first, then its bit 6 from the sex byte.
    {360, kByte, 675, kByte, F::kCopy, B::kCopy},
    {360, kByte, 1202, kByte, F::kSexFromAttribute, B::kAttributeFromSex},
    {361, Block(4), 677, Block(4), F::kCopy, B::kCopy},
    {365, kWord, 681, kLong, F::kZeroExtend, B::kLowBits, 2, 2, 4},
    {369, kWord, 689, kWord, F::kCopy, B::kCopy},
    {371, kWord, 693, kLong, F::kZeroExtend, B::kLowBits},
    {373, kWord, 691, kWord, F::kCopy, B::kCopy},
    {375, kWord, 697, kLong, F::kZeroExtend, B::kLowBits, 5, 2, 4},
};
// A stored FFFF is -1 here and becomes FFFFFFFF, while the unsigned row of 2.75 makes it 65535.
// Both come back as FFFF.
constexpr FieldRow kQbbsTodaySigned[] = {
    {385, kInteger, 717, kLong, F::kSignExtend, B::kLowBits},
};
// QuickBBS 2.75 takes kilobytes today as unsigned.
constexpr FieldRow kQbbs275TodayUnsigned[] = {
    {385, kInteger, 717, kLong, F::kZeroExtend, B::kLowBits},
};
constexpr FieldRow kQbbsScreenRows[] = {
    {387, kInteger, 721, kInteger, F::kCopy, B::kCopy},
    {389, kWord, 723, kWord, F::kCopy, B::kCopy},
};
// QuickBBS 2.75 keeps the birth date as a DOS packed date at 395.
constexpr FieldRow kQbbs275BirthDate[] = {
    {395, kLong, 1137, Str(8), F::kPackedDateToText, B::kTextToPackedDate},
};
// The last row moves 20 strings of 9 bytes, from 455 to 634, into 1320 to 1499. RA 1.10 fills 50
// such slots there, so for these layouts the other 30 stay zero.
constexpr FieldRow kQbbsSessionRows[] = {
    {418, kByte, 1276, kByte, F::kCopy, B::kCopy, 2, 1, 1},
    {420, Str(5), 1278, Str(5), F::kCopy, B::kCopy},
    {426, Str(8), 1284, Str(8), F::kCopy, B::kCopy},
    {435, kWord, 1293, kWord, F::kCopy, B::kCopy},
    {437, kLong, 1295, kLong, F::kCopy, B::kCopy},
    {445, kInteger, 1299, kInteger, F::kCopy, B::kCopy},
    {447, kWord, 1301, kWord, F::kCopy, B::kCopy, 3, 2, 2},
    {453, kByte, 1317, kByte, F::kCopy, B::kCopy},
    {454, kByte, 1770, kByte, F::kCopy, B::kCopy},
    {455, Str(8), 1320, Str(8), F::kCopy, B::kCopy, 20, 9, 9},
};
// Beyond byte 643, in QuickBBS 2.76 and 2.80 only.
constexpr FieldRow kQbbs276Tail[] = {
    {650, kByte, 1971, kByte, F::kCopy, B::kCopy},
    {651, Str(48), 2182, Str(80), F::kCopy, B::kCopy},
    {700, kByte, 0, kNoField, F::kNone, B::kZero},
};

// QuickBBS 2.76, 702 bytes.
constexpr RowParts kQbbs276Parts[] = {
    kQbbsNameRows,   kQbbsPasswordText, kQbbsUserRows, kQbbsTodaySigned,
    kQbbsScreenRows, kQbbsSessionRows,  kQbbs276Tail,
};
// QuickBBS 2.80, 903 bytes: as 2.76 with the check value in the record.
constexpr RowParts kQbbs280Parts[] = {
    kQbbsNameRows,   kQbbs280PasswordValue, kQbbsUserRows, kQbbsTodaySigned,
    kQbbsScreenRows, kQbbsSessionRows,      kQbbs276Tail,
};
// QuickBBS 2.75, 644 bytes: as 2.76 up to byte 643, kilobytes today
// unsigned, and the packed birth date.
constexpr RowParts kQbbs275Parts[] = {
    kQbbsNameRows,   kQbbsPasswordText, kQbbsUserRows,    kQbbs275TodayUnsigned,
    kQbbsScreenRows, kQbbs275BirthDate, kQbbsSessionRows,
};

// SuperBBS 1.17, 644 bytes: as QuickBBS 2.75 without the birth date, the
// time log and messages posted; credits and kilobytes today signed; the
// password text kept in memory and written back as it was; no sex byte of
// its own, so the attribute keeps its bit 6 unless the run set the sex.
constexpr FieldRow kSbbs117Rows[] = {
    {0, kWord, 0, kWord, F::kCopy, B::kCopy},
    {241, Str(35), 241, Str(35), F::kCopy, B::kNone},
    {241, Str(35), 507, Str(35), F::kCopy, B::kCopy},
    {277, Str(25), 277, Str(25), F::kCopy, B::kCopy},
    {303, Str(15), 624, kLong, F::kCheckValue, B::kNone},
    {303, Str(15), 0, kNoField, F::kSavePassword, B::kSavedPassword},
    {319, Str(12), 628, Str(15), F::kCopy, B::kCopy},
    {332, Str(12), 644, Str(15), F::kCopy, B::kCopy},
    {345, Str(5), 660, Str(5), F::kCopy, B::kCopy},
    {351, Str(8), 666, Str(8), F::kCopy, B::kCopy},
    {360, kByte, 675, kByte, F::kCopy, B::kCopy},
    {360, kByte, 1202, kByte, F::kNone, B::kAttributeFromSex},
    {361, Block(4), 677, Block(4), F::kCopy, B::kCopy},
    {365, kWord, 681, kLong, F::kSignExtend, B::kLowBits, 2, 2, 4},
    {371, kWord, 693, kLong, F::kZeroExtend, B::kLowBits},
    {373, kWord, 691, kWord, F::kCopy, B::kCopy},
    {375, kWord, 697, kLong, F::kZeroExtend, B::kLowBits, 5, 2, 4},
    {385, kInteger, 717, kLong, F::kSignExtend, B::kLowBits},
    {387, kInteger, 721, kInteger, F::kCopy, B::kCopy},
    {389, kWord, 723, kWord, F::kCopy, B::kCopy},
    {418, kByte, 1276, kByte, F::kCopy, B::kCopy, 2, 1, 1},
    {420, Str(5), 1278, Str(5), F::kCopy, B::kCopy},
    {426, Str(8), 1284, Str(8), F::kCopy, B::kCopy},
    {435, kWord, 1293, kWord, F::kCopy, B::kCopy},
    {437, kLong, 1295, kLong, F::kCopy, B::kCopy},
    {445, kInteger, 1299, kInteger, F::kCopy, B::kCopy},
    {447, kWord, 1301, kWord, F::kCopy, B::kCopy, 3, 2, 2},
    {453, kByte, 1317, kByte, F::kCopy, B::kCopy},
    {454, kByte, 1770, kByte, F::kCopy, B::kCopy},
    {455, Str(8), 1320, Str(8), F::kCopy, B::kCopy, 20, 9, 9},
};

// A single table wrapped as a list of one part, so that the mapping loops treat it like the
// layouts built from several.
constexpr RowParts kRa110Parts[] = {kRa110Rows};
constexpr RowParts kSbbs117Parts[] = {kSbbs117Rows};

// The mapping functions check only the record length, not each row, so a row with its repeats must
// end within the size given here. Two layouts share 644 bytes, so the size alone cannot choose
// between them and the caller passes an id.
constexpr Layout kLayouts[] = {
    {LayoutId::kRa110, "RA 1.10", 1493, "110", kRa110Parts},
    {LayoutId::kQbbs275, "QBBS 2.75", 644, "275", kQbbs275Parts},
    {LayoutId::kQbbs276, "QBBS 2.76", 702, "276", kQbbs276Parts},
    {LayoutId::kQbbs280, "QBBS 2.80", 903, "280", kQbbs280Parts},
    {LayoutId::kSbbs117, "SuperBBS 1.17", 644, "117", kSbbs117Parts},
};

// Bit 6 of the attribute byte: clear matches kMale and set matches kFemale in the RA sex byte.
constexpr uint8_t kSexBit = 0x40;
constexpr uint8_t kMale = 1;
constexpr uint8_t kFemale = 2;

uint32_t ReadUnsigned(const uint8_t* rec, size_t off, size_t width) {
  switch (width) {
    case 1: return le::U8(rec, off);
    case 2: return le::U16(rec, off);
    default: return le::U32(rec, off);
  }
}

// The value passes through the signed type of its own width, which spreads the top bit: the word
// FFFE becomes FFFFFFFE, still -2 as a long.
uint32_t ReadSigned(const uint8_t* rec, size_t off, size_t width) {
  switch (width) {
    case 1: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(rec[off])));
    case 2: return static_cast<uint32_t>(static_cast<int32_t>(le::S16(rec, off)));
    default: return le::U32(rec, off);
  }
}

// Writes the low `width` bytes of `value`.
void WriteNumber(uint8_t* rec, size_t off, size_t width, uint32_t value) {
  // Low byte first. Higher bytes are dropped without a check: 70000 written to a word leaves 4464.
  // The width must not exceed 4, since a 32-bit value cannot be shifted by 32 or more.
  for (size_t i = 0; i < width; ++i) rec[off + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The text of a string field; a length byte above the capacity counts as
// the capacity.
std::string Text(const uint8_t* rec, size_t off, const Field& field) {
  return le::ShortString(rec, off, field.size);
}

// Stores the length byte and the characters, cut to the target's capacity;
// the slots behind the new length keep their bytes.
void PutText(uint8_t* rec, size_t off, const Field& field, const std::string& text) {
  // The capacities in the tables reach at most 80, so the length fits its byte.
  size_t len = std::min<size_t>(text.size(), field.size);
  rec[off] = static_cast<uint8_t>(len);
  std::memcpy(rec + off + 1, text.data(), len);
}

void CopyField(const uint8_t* from, size_t from_off, const Field& from_field, uint8_t* to,
               size_t to_off, const Field& to_field) {
  // Strings go through their text because the capacities can differ: copied raw, a length byte of
  // 15 could land in a field for 12 characters.
  if (from_field.kind == Kind::kString) {
    PutText(to, to_off, to_field, Text(from, from_off, from_field));
  } else {
    std::memcpy(to + to_off, from + from_off,
                std::min(FieldWidth(from_field), FieldWidth(to_field)));
  }
}

std::string TwoDigits(unsigned value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// The high word of a DOS packed date and time as MM-DD-YY.
std::string PackedDateText(uint32_t packed) {
  // The date word holds the day in bits 0 to 4, the month in bits 5 to 8 and the years since 1980
  // above them. 5327 is 10 * 512 + 6 * 32 + 15 and gives 06-15-90; a zero long gives 00-00-80.
  unsigned date = packed >> 16;
  unsigned year = 1980 + (date >> 9);
  return TwoDigits((date >> 5) & 15) + "-" + TwoDigits(date & 31) + "-" + TwoDigits(year % 100);
}

// The number in a part of a date text: leading blanks skipped; a part that
// is not a number counts as 0.
unsigned DatePart(const std::string& text, size_t from) {
  // The test keeps substr from throwing when the text ends before this part; the empty part then
  // counts as 0.
  std::string part = from < text.size() ? text.substr(from, 2) : "";
  size_t start = part.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  unsigned value = 0;
  for (size_t i = start; i < part.size(); ++i) {
    if (part[i] < '0' || part[i] > '9') return 0;
    value = value * 10 + static_cast<unsigned>(part[i] - '0');
  }
  return value;
}

// The packed long for a birth date text, or the backup's long when the text
// is what the forward conversion made of it (so an unchanged record comes
// back unchanged, time part included) or when the date cannot be packed
// without wrapping into the neighbouring bits.
uint32_t PackedDate(const std::string& text, uint32_t backup_value) {
  // This comes first because the text holds less than the long: it lacks the time and the century,
  // so a stored year 2085 reads as 85 and could not be rebuilt from it.
  if (text == PackedDateText(backup_value)) return backup_value;
  unsigned month = DatePart(text, 0);
  unsigned day = DatePart(text, 3);
  unsigned year = 1900 + DatePart(text, 6);
  // A year before 1980 would wrap below zero in the subtraction, and a month above 15 or a day
  // above 31 would spill into the next bits. An empty text gives 1900 and so keeps the backup's
  // date too.
  if (year < 1980 || year > 1999 || month > 12 || day > 31) return backup_value;
  // For 06-15-90 this puts 5327 in the high word; the time in the low word becomes 0.
  return ((year - 1980) * 512 + month * 32 + day) << 16;
}

// Applies one repeat of a row; fo and ro already include the step. Bounds are not checked here, so
// the caller must have compared the record length with the layout.
void ForwardOne(const FieldRow& row, size_t fo, size_t ro, const uint8_t* foreign, uint8_t* ra,
                MappingMemory& memory) {
  size_t fw = FieldWidth(row.foreign);
  size_t rw = FieldWidth(row.ra);
  switch (row.forward) {
    case Forward::kNone: break;
    case Forward::kCopy: CopyField(foreign, fo, row.foreign, ra, ro, row.ra); break;
    case Forward::kZeroExtend: WriteNumber(ra, ro, rw, ReadUnsigned(foreign, fo, fw)); break;
    case Forward::kSignExtend: WriteNumber(ra, ro, rw, ReadSigned(foreign, fo, fw)); break;
    case Forward::kCheckValue:
      le::PutU32(ra, ro, RawCheckValue(Text(foreign, fo, row.foreign)));
      break;
    case Forward::kSexFromAttribute: ra[ro] = (foreign[fo] & kSexBit) ? kFemale : kMale; break;
    case Forward::kPackedDateToText:
      PutText(ra, ro, row.ra, PackedDateText(le::U32(foreign, fo)));
      break;
    // The RA record receives only the check value, so the text is held outside it until
    // kSavedPassword writes it back.
    case Forward::kSavePassword: memory.saved_password = Text(foreign, fo, row.foreign); break;
  }
}

// The foreign record starts as a copy of the backup, so an action that writes nothing keeps the
// backup's bytes.
void BackOne(const FieldRow& row, size_t fo, size_t ro, const uint8_t* ra, uint8_t* foreign,
             const MappingMemory& memory) {
  size_t fw = FieldWidth(row.foreign);
  size_t rw = FieldWidth(row.ra);
  switch (row.back) {
    case Back::kNone: break;
    case Back::kCopy: CopyField(ra, ro, row.ra, foreign, fo, row.foreign); break;
    case Back::kLowBits: WriteNumber(foreign, fo, fw, ReadUnsigned(ra, ro, rw)); break;
    case Back::kAttributeFromSex:
      // The row that copies the whole attribute byte must come earlier, or it would overwrite this
      // bit. Values other than 1 and 2 leave the bit alone; that is the SuperBBS case when the sex
      // byte is still the 0 of the forward pass.
      if (ra[ro] == kMale) foreign[fo] &= static_cast<uint8_t>(~kSexBit);
      if (ra[ro] == kFemale) foreign[fo] |= kSexBit;
      break;
    case Back::kTextToPackedDate:
      // No earlier row writes this long, so it still holds the backup's value that PackedDate
      // compares with.
      le::PutU32(foreign, fo, PackedDate(Text(ra, ro, row.ra), le::U32(foreign, fo)));
      break;
    // Needs the memory filled by the forward pass; once Forget has run, this would store an empty
    // password.
    case Back::kSavedPassword: PutText(foreign, fo, row.foreign, memory.saved_password); break;
    case Back::kZero: foreign[fo] = 0; break;
  }
}

}  // namespace

// The reference points into the constant table and stays valid for the whole run. An id without an
// entry yields the RA 1.10 layout, so a new id needs its own entry in kLayouts.
const Layout& LayoutOf(LayoutId id) {
  for (const Layout& layout : kLayouts) {
    if (layout.id == id) return layout;
  }
  return kLayouts[0];
}

// The characters are overwritten first because clear by itself only resets the length. Call this
// only after the hand-back or when a forward conversion is given up, as MapBack for SuperBBS still
// needs the text.
void MappingMemory::Forget() {
  std::fill(saved_password.begin(), saved_password.end(), '\0');
  saved_password.clear();
}

size_t FieldWidth(const Field& field) {
  switch (field.kind) {
    case Kind::kNone: return 0;
    case Kind::kByte: return 1;
    case Kind::kWord:
    case Kind::kInteger: return 2;
    case Kind::kLong: return 4;
    case Kind::kString: return field.size + 1u;
    case Kind::kBlock: return field.size;
  }
  return 0;
}

// The result has the full RA 2.00 size in every case. Fields without a source in the layout stay
// zero, and a foreign record shorter than the layout gives zeros only and leaves the memory
// untouched.
std::vector<uint8_t> MapForward(const Layout& layout, std::span<const uint8_t> foreign,
                                MappingMemory& memory) {
  std::vector<uint8_t> ra(kRa200Size, 0);
  if (foreign.size() < layout.size) return ra;
  for (RowParts part : layout.parts) {
    for (const FieldRow& row : part) {
      for (size_t i = 0; i < row.count; ++i) {
        ForwardOne(row, row.foreign_offset + i * row.foreign_step, row.ra_offset + i * row.ra_step,
                   foreign.data(), ra.data(), memory);
      }
    }
  }
  return ra;
}

// The result has the backup's length, with bytes past the layout's size carried over. If the RA
// record or the backup is too short, the backup is returned unchanged.
std::vector<uint8_t> MapBack(const Layout& layout, std::span<const uint8_t> ra,
                             std::span<const uint8_t> backup, const MappingMemory& memory) {
  std::vector<uint8_t> foreign(backup.begin(), backup.end());
  if (ra.size() < kRa200Size || foreign.size() < layout.size) return foreign;
  for (RowParts part : layout.parts) {
    for (const FieldRow& row : part) {
      for (size_t i = 0; i < row.count; ++i) {
        BackOne(row, row.foreign_offset + i * row.foreign_step, row.ra_offset + i * row.ra_step,
                ra.data(), foreign.data(), memory);
      }
    }
  }
  return foreign;
}

}  // namespace exitinfo
