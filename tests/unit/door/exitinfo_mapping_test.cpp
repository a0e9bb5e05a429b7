// The EXITINFO.BBS record maps, checked against fixtures written at the
// published byte offsets of each layout (not through the program's tables).
#include "door/exitinfo_mapping.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using exitinfo::LayoutId;
using Bytes = std::vector<uint8_t>;

constexpr size_t kRaSize = 2363;

// How a foreign field shows in the RemoteAccess 2.00 record.
enum class Expect { kSame, kZeroExtend, kSignExtend, kCheckValue, kSex, kDate, kNothing };
enum class T { kByte, kWord, kLong, kString, kBlock };

struct Spot {
  int foreign;
  T type;
  int size;  // string capacity or block length
  int ra;
  Expect expect;
  int count = 1;
  int foreign_step = 0;
  int ra_step = 0;
};

int Width(T type, int size) {
  switch (type) {
    case T::kByte: return 1;
    case T::kWord: return 2;
    case T::kLong: return 4;
    case T::kString: return size + 1;
    case T::kBlock: return size;
  }
  return 0;
}

uint32_t Get(const Bytes& rec, int off, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(rec[off + i]) << (8 * i);
  return v;
}
void Put(Bytes& rec, int off, int width, uint32_t v) {
  for (int i = 0; i < width; ++i) rec[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutString(Bytes& rec, int off, const std::string& text) {
  rec[off] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) rec[off + 1 + i] = static_cast<uint8_t>(text[i]);
}
std::string GetString(const Bytes& rec, int off) {
  return std::string(reinterpret_cast<const char*>(&rec[off + 1]), rec[off]);
}
uint32_t RawCrc(const std::string& text) {
  return ~static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// The fields of each layout, from the published record definitions.
std::vector<Spot> Ra110Spots() {
  using E = Expect;
  return {
      {0, T::kWord, 0, 0, E::kSame},
      {2, T::kBlock, 168, 2, E::kSame},
      {170, T::kBlock, 71, 170, E::kSame},
      {241, T::kString, 35, 241, E::kSame},
      {277, T::kString, 25, 277, E::kSame},
      {303, T::kString, 15, 624, E::kCheckValue},
      {319, T::kString, 12, 628, E::kSame},
      {332, T::kString, 12, 644, E::kSame},
      {345, T::kString, 5, 660, E::kSame},
      {351, T::kString, 8, 666, E::kSame},
      {360, T::kByte, 0, 675, E::kSame},
      {361, T::kBlock, 4, 677, E::kSame},
      {365, T::kWord, 0, 681, E::kZeroExtend},
      {367, T::kWord, 0, 685, E::kZeroExtend},
      {369, T::kWord, 0, 689, E::kSame},
      {371, T::kWord, 0, 693, E::kZeroExtend},
      {373, T::kWord, 0, 691, E::kSame},
      {375, T::kWord, 0, 697, E::kZeroExtend, 5, 2, 4},
      {385, T::kWord, 0, 717, E::kSignExtend},
      {387, T::kWord, 0, 721, E::kSame},
      {389, T::kWord, 0, 723, E::kSame},
      {391, T::kByte, 0, 725, E::kSame},
      {392, T::kByte, 0, 676, E::kSame},
      {393, T::kByte, 0, 726, E::kZeroExtend},
      {399, T::kBlock, 19, 1257, E::kSame},
      {418, T::kByte, 0, 1276, E::kSame},
      {419, T::kByte, 0, 1277, E::kSame},
      {420, T::kString, 5, 1278, E::kSame},
      {426, T::kString, 8, 1284, E::kSame},
      {435, T::kWord, 0, 1293, E::kSame},
      {437, T::kLong, 0, 1295, E::kSame},
      {445, T::kWord, 0, 1299, E::kSame},
      {447, T::kWord, 0, 1301, E::kSame},
      {449, T::kWord, 0, 1303, E::kSame},
      {451, T::kWord, 0, 1305, E::kSame},
      {453, T::kString, 5, 1307, E::kSame},
      {459, T::kString, 15, 1313, E::kCheckValue},
      {475, T::kByte, 0, 1317, E::kSame},
      {476, T::kWord, 0, 1318, E::kSame},
      {478, T::kString, 8, 1320, E::kSame, 50, 9, 9},
      {928, T::kByte, 0, 1770, E::kSame},
      {929, T::kString, 35, 507, E::kSame},
      {965, T::kString, 80, 543, E::kSame},
      {1046, T::kString, 8, 1128, E::kSame},
      {1055, T::kByte, 0, 728, E::kZeroExtend, 25, 1, 2},
      {1080, T::kString, 8, 1137, E::kSame},
      {1089, T::kString, 8, 1146, E::kSame},
      {1098, T::kByte, 0, 1155, E::kSame},
      {1099, T::kByte, 0, 1194, E::kZeroExtend},
      {1100, T::kByte, 0, 1196, E::kZeroExtend},
      {1101, T::kByte, 0, 1156, E::kSame},
      {1102, T::kByte, 0, 1157, E::kSame},
      {1103, T::kString, 35, 1158, E::kSame},
      {1182, T::kByte, 0, 1971, E::kSame},
      {1183, T::kByte, 0, 1972, E::kSame},
      {1184, T::kByte, 0, 1973, E::kSame},
      {1185, T::kString, 40, 1974, E::kSame, 5, 41, 41},
      {1390, T::kBlock, 3, 2179, E::kSame},
  };
}

std::vector<Spot> QuickSpots(LayoutId id) {
  using E = Expect;
  const bool sbbs = id == LayoutId::kSbbs117;
  const bool q275 = id == LayoutId::kQbbs275;
  std::vector<Spot> spots = {
      {0, T::kWord, 0, 0, E::kSame},
      {241, T::kString, 35, 241, E::kSame},
      {241, T::kString, 35, 507, E::kSame},
      {277, T::kString, 25, 277, E::kSame},
      {319, T::kString, 12, 628, E::kSame},
      {332, T::kString, 12, 644, E::kSame},
      {345, T::kString, 5, 660, E::kSame},
      {351, T::kString, 8, 666, E::kSame},
      {360, T::kByte, 0, 675, E::kSame},
      {361, T::kBlock, 4, 677, E::kSame},
      {365, T::kWord, 0, 681, sbbs ? E::kSignExtend : E::kZeroExtend},
      {367, T::kWord, 0, 685, sbbs ? E::kSignExtend : E::kZeroExtend},
      {371, T::kWord, 0, 693, E::kZeroExtend},
      {373, T::kWord, 0, 691, E::kSame},
      {375, T::kWord, 0, 697, E::kZeroExtend, 5, 2, 4},
      {385, T::kWord, 0, 717, q275 ? E::kZeroExtend : E::kSignExtend},
      {387, T::kWord, 0, 721, E::kSame},
      {389, T::kWord, 0, 723, E::kSame},
      {418, T::kByte, 0, 1276, E::kSame},
      {419, T::kByte, 0, 1277, E::kSame},
      {420, T::kString, 5, 1278, E::kSame},
      {426, T::kString, 8, 1284, E::kSame},
      {435, T::kWord, 0, 1293, E::kSame},
      {437, T::kLong, 0, 1295, E::kSame},
      {445, T::kWord, 0, 1299, E::kSame},
      {447, T::kWord, 0, 1301, E::kSame, 3, 2, 2},
      {453, T::kByte, 0, 1317, E::kSame},
      {454, T::kByte, 0, 1770, E::kSame},
      {455, T::kString, 8, 1320, E::kSame, 20, 9, 9},
  };
  if (!sbbs) {
    spots.push_back({170, T::kBlock, 71, 170, E::kSame});
    spots.push_back({369, T::kWord, 0, 689, E::kSame});
    spots.push_back({360, T::kByte, 0, 1202, E::kSex});
  }
  if (id == LayoutId::kQbbs280) {
    spots.push_back({305, T::kLong, 0, 624, E::kSame});
  } else {
    spots.push_back({303, T::kString, 15, 624, E::kCheckValue});
  }
  if (q275) spots.push_back({395, T::kLong, 0, 1137, E::kDate});
  if (id == LayoutId::kQbbs276 || id == LayoutId::kQbbs280) {
    spots.push_back({650, T::kByte, 0, 1971, E::kSame});
    spots.push_back({651, T::kString, 48, 2182, E::kSame});
    spots.push_back({700, T::kByte, 0, 0, E::kNothing});
  }
  return spots;
}

struct Case {
  LayoutId id;
  size_t size;
  std::vector<Spot> spots;
};

// A foreign record: background bytes everywhere, then a distinct value in
// every mapped field (words and bytes with the top bit set, so that zero-
// and sign-extension differ; strings some full, some shorter with
// background behind them).
// `seed` gives a second set of values for the same fields.
Bytes Fixture(const Case& c, int seed = 0) {
  Bytes rec(c.size);
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i * 31 + 7);
  int k = seed;
  for (const Spot& s : c.spots) {
    for (int r = 0; r < s.count; ++r, ++k) {
      int off = s.foreign + r * s.foreign_step;
      switch (s.type) {
        case T::kByte: rec[off] = static_cast<uint8_t>(0x80 | (k * 5 % 128)); break;
        case T::kWord: Put(rec, off, 2, 0x8000u + static_cast<uint32_t>(k) * 257u); break;
        case T::kLong:
          Put(rec, off, 4, 0x81020304u + static_cast<uint32_t>(k) * 0x01010101u);
          break;
        case T::kString: {
          std::string text;
          int len = s.size - k % 3;
          for (int i = 0; i < len; ++i) text += static_cast<char>('A' + (k + i) % 26);
          PutString(rec, off, text);
          break;
        }
        case T::kBlock:
          for (int i = 0; i < s.size; ++i) rec[off + i] = static_cast<uint8_t>(k + 3 * i + 1);
          break;
      }
    }
  }
  if (c.id == LayoutId::kQbbs275) Put(rec, 395, 4, seed ? 0x0B9F0000u : 0x1ACF0000u);
  return rec;
}

std::string DateText(uint32_t packed) { return packed == 0x0B9F0000u ? "12-31-85" : "06-15-93"; }

// What the RemoteAccess 2.00 record must hold: each field at its offset,
// zero everywhere else.
Bytes ExpectedRa(const Case& c, const Bytes& foreign) {
  Bytes ra(kRaSize, 0);
  for (const Spot& s : c.spots) {
    for (int r = 0; r < s.count; ++r) {
      int fo = s.foreign + r * s.foreign_step;
      int ro = s.ra + r * s.ra_step;
      int fw = Width(s.type, s.size);
      switch (s.expect) {
        case Expect::kSame:
          if (s.type == T::kString) {
            PutString(ra, ro, GetString(foreign, fo));
          } else {
            for (int i = 0; i < fw; ++i) ra[ro + i] = foreign[fo + i];
          }
          break;
        case Expect::kZeroExtend: Put(ra, ro, fw == 1 ? 2 : 4, Get(foreign, fo, fw)); break;
        case Expect::kSignExtend:
          Put(ra, ro, 4,
              static_cast<uint32_t>(
                  static_cast<int32_t>(static_cast<int16_t>(Get(foreign, fo, 2)))));
          break;
        case Expect::kCheckValue: Put(ra, ro, 4, RawCrc(GetString(foreign, fo))); break;
        case Expect::kSex: ra[ro] = (foreign[fo] & 0x40) ? 2 : 1; break;
        case Expect::kDate: PutString(ra, ro, DateText(Get(foreign, fo, 4))); break;
        case Expect::kNothing: break;
      }
    }
  }
  return ra;
}

// The backup with every field that goes back taken from `end`, the foreign
// record whose values the RA 2.00 record holds at the end of the run. Check
// values do not go back; strings bring their length and characters only.
Bytes ExpectedBack(const Case& c, const Bytes& backup, const Bytes& end) {
  Bytes want = backup;
  for (const Spot& s : c.spots) {
    for (int r = 0; r < s.count; ++r) {
      int fo = s.foreign + r * s.foreign_step;
      int fw = Width(s.type, s.size);
      // The password check values never go back; the SuperBBS password comes
      // back from memory.
      if (s.ra == 624 || s.ra == 1313) {
        if (c.id == LayoutId::kSbbs117) PutString(want, fo, GetString(end, fo));
        continue;
      }
      if (s.expect == Expect::kNothing) {
        want[fo] = 0;
      } else if (s.type == T::kString) {
        PutString(want, fo, GetString(end, fo));
      } else {
        for (int i = 0; i < fw; ++i) want[fo + i] = end[fo + i];
      }
    }
  }
  return want;
}

std::vector<Case> AllLayouts() {
  return {
      {LayoutId::kRa110, 1493, Ra110Spots()},
      {LayoutId::kQbbs275, 644, QuickSpots(LayoutId::kQbbs275)},
      {LayoutId::kQbbs276, 702, QuickSpots(LayoutId::kQbbs276)},
      {LayoutId::kQbbs280, 903, QuickSpots(LayoutId::kQbbs280)},
      {LayoutId::kSbbs117, 644, QuickSpots(LayoutId::kSbbs117)},
  };
}

// First the index of the first differing byte, for a readable failure.
std::string FirstDifference(const Bytes& got, const Bytes& want) {
  if (got.size() != want.size()) return "size " + std::to_string(got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " +
             std::to_string(want[i]);
    }
  }
  return "equal";
}

TEST(ExitInfoMapping, EveryFieldGoesToItsRa200OffsetAndComesBack) {
  for (const Case& c : AllLayouts()) {
    const exitinfo::Layout& layout = exitinfo::LayoutOf(c.id);
    SCOPED_TRACE(layout.label);
    ASSERT_EQ(layout.size, c.size);
    Bytes original = Fixture(c);
    exitinfo::MappingMemory memory;

    Bytes ra = exitinfo::MapForward(layout, original, memory);
    EXPECT_EQ(FirstDifference(ra, ExpectedRa(c, original)), "equal");

    // Nothing changed during the run: the original comes back, except the
    // QuickBBS byte 700, which the hand-back sets to 0.
    Bytes want = original;
    if (c.id == LayoutId::kQbbs276 || c.id == LayoutId::kQbbs280) want[700] = 0;
    EXPECT_EQ(FirstDifference(exitinfo::MapBack(layout, ra, original, memory), want), "equal");

    // The caller's flags changed during the run: they reach the foreign
    // record and nothing else moves.
    ra[677] ^= 0x81;
    ra[680] ^= 0x10;
    want[361] ^= 0x81;
    want[364] ^= 0x10;
    EXPECT_EQ(FirstDifference(exitinfo::MapBack(layout, ra, original, memory), want), "equal");

    // Every field changed during the run: each one that goes back does.
    Bytes end = Fixture(c, 1);
    exitinfo::MappingMemory end_memory;
    Bytes end_ra = exitinfo::MapForward(layout, end, end_memory);
    EXPECT_EQ(FirstDifference(exitinfo::MapBack(layout, end_ra, original, end_memory),
                              ExpectedBack(c, original, end)),
              "equal");
  }
}

Bytes Record(LayoutId id) { return Bytes(exitinfo::LayoutOf(id).size, 0); }

TEST(ExitInfoMapping, NumbersWidenAndNarrowByLayout) {
  struct Row {
    LayoutId id;
    int foreign;
    int foreign_width;
    uint16_t value;
    int ra;
    int ra_width;
    uint32_t want;
  } rows[] = {
      {LayoutId::kRa110, 365, 2, 65535, 681, 4, 65535},  // credit stays unsigned
      {LayoutId::kQbbs276, 365, 2, 0xFFFB, 681, 4, 0x0000FFFB},
      {LayoutId::kSbbs117, 365, 2, 0xFFFB, 681, 4, 0xFFFFFFFB},  // SuperBBS credit is signed
      {LayoutId::kSbbs117, 367, 2, 0xFFFB, 685, 4, 0xFFFFFFFB},
      {LayoutId::kRa110, 385, 2, 0xFFFB, 717, 4, 0xFFFFFFFB},  // kilobytes today -5
      {LayoutId::kQbbs275, 385, 2, 0xFFFB, 717, 4, 0x0000FFFB},
      {LayoutId::kQbbs276, 385, 2, 0xFFFB, 717, 4, 0xFFFFFFFB},
      {LayoutId::kQbbs280, 385, 2, 0xFFFB, 717, 4, 0xFFFFFFFB},
      {LayoutId::kSbbs117, 385, 2, 0xFFFB, 717, 4, 0xFFFFFFFB},
      {LayoutId::kRa110, 1055 + 24, 1, 0xFE, 728 + 48, 2, 0xFE},  // 25th combined area
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(exitinfo::LayoutOf(row.id).label) + " offset " +
                 std::to_string(row.foreign));
    Bytes rec = Record(row.id);
    Put(rec, row.foreign, row.foreign_width, row.value);
    exitinfo::MappingMemory memory;
    Bytes ra = exitinfo::MapForward(exitinfo::LayoutOf(row.id), rec, memory);
    EXPECT_EQ(Get(ra, row.ra, row.ra_width), row.want);
  }

  struct BackRow {
    LayoutId id;
    int ra;
    uint32_t value;
    int foreign;
    uint16_t want;
  } back_rows[] = {
      {LayoutId::kRa110, 681, 70000, 365, 4464},  // credit keeps its low 16 bits
      {LayoutId::kQbbs276, 681, 70000, 365, 4464},
      {LayoutId::kSbbs117, 685, 70000, 367, 4464},
      {LayoutId::kQbbs275, 717, 0xFFFFFFFB, 385, 0xFFFB},
      {LayoutId::kRa110, 693, 0x12345678, 371, 0x5678},
  };
  for (const BackRow& row : back_rows) {
    SCOPED_TRACE(std::string(exitinfo::LayoutOf(row.id).label) + " offset " +
                 std::to_string(row.ra));
    Bytes ra(kRaSize, 0);
    Put(ra, row.ra, 4, row.value);
    Bytes back = exitinfo::MapBack(exitinfo::LayoutOf(row.id), ra, Record(row.id), {});
    EXPECT_EQ(Get(back, row.foreign, 2), row.want);
  }
}

TEST(ExitInfoMapping, AttributeBitSixAndSex) {
  struct Row {
    LayoutId id;
    uint8_t attribute;
    uint8_t want_sex;      // RA 2.00 byte 1202 after the forward conversion
    uint8_t ra_attribute;  // RA 2.00 attribute at the end of the run
    uint8_t sex;           // RA 2.00 sex at the end of the run
    uint8_t want_back;     // the foreign attribute handed back
  } rows[] = {
      {LayoutId::kQbbs276, 0x48, 2, 0x48, 2, 0x48},
      {LayoutId::kQbbs276, 0x48, 2, 0x48, 1, 0x08},  // sex 1 clears bit 6
      {LayoutId::kQbbs275, 0x08, 1, 0x08, 2, 0x48},  // sex 2 sets it
      {LayoutId::kQbbs280, 0x41, 2, 0x41, 9, 0x41},  // any other value leaves it
      {LayoutId::kQbbs276, 0x08, 1, 0x03, 1, 0x03},  // attribute changed in the run
      {LayoutId::kSbbs117, 0x48, 0, 0x48, 0, 0x48},  // SuperBBS: no sex, bit kept
      {LayoutId::kSbbs117, 0x48, 0, 0x48, 1, 0x08},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(exitinfo::LayoutOf(row.id).label) + " attribute " +
                 std::to_string(row.attribute));
    const exitinfo::Layout& layout = exitinfo::LayoutOf(row.id);
    Bytes rec = Record(row.id);
    rec[360] = row.attribute;
    exitinfo::MappingMemory memory;
    Bytes ra = exitinfo::MapForward(layout, rec, memory);
    EXPECT_EQ(ra[675], row.attribute);
    EXPECT_EQ(ra[1202], row.want_sex);
    ra[675] = row.ra_attribute;
    ra[1202] = row.sex;
    EXPECT_EQ(exitinfo::MapBack(layout, ra, rec, memory)[360], row.want_back);
  }
}

TEST(ExitInfoMapping, TextsNamesAndPasswords) {
  exitinfo::MappingMemory memory;

  // The QuickBBS user name goes out as name and handle; the handle comes back.
  const exitinfo::Layout& q276 = exitinfo::LayoutOf(LayoutId::kQbbs276);
  Bytes rec = Record(LayoutId::kQbbs276);
  PutString(rec, 241, "Joe Caller");
  Bytes ra = exitinfo::MapForward(q276, rec, memory);
  EXPECT_EQ(GetString(ra, 241), "Joe Caller");
  EXPECT_EQ(GetString(ra, 507), "Joe Caller");
  PutString(ra, 241, "Ignored Name");
  PutString(ra, 507, "New Handle");
  EXPECT_EQ(GetString(exitinfo::MapBack(q276, ra, rec, memory), 241), "New Handle");

  // A 60-character page reason comes back as its first 48 characters; the
  // slots behind them keep what the BBS had there.
  std::string reason(60, 'x');
  for (size_t i = 0; i < reason.size(); ++i) reason[i] = static_cast<char>('a' + i % 26);
  PutString(ra, 2182, reason);
  rec[651 + 49 - 1] = 0xEE;  // last slot of the 48
  Bytes back = exitinfo::MapBack(q276, ra, rec, memory);
  EXPECT_EQ(GetString(back, 651), reason.substr(0, 48));
  EXPECT_EQ(back[701], rec[701]);

  // Check values: over the text as stored, not folded; empty gives FFFFFFFFh.
  struct PasswordRow {
    LayoutId id;
    int foreign;
    int ra;
    std::string password;
  } rows[] = {
      {LayoutId::kRa110, 303, 624, ""},       {LayoutId::kRa110, 459, 1313, ""},
      {LayoutId::kQbbs275, 303, 624, ""},     {LayoutId::kQbbs276, 303, 624, "secret"},
      {LayoutId::kRa110, 459, 1313, "Logon"}, {LayoutId::kSbbs117, 303, 624, "secret"},
  };
  for (const PasswordRow& row : rows) {
    SCOPED_TRACE(std::string(exitinfo::LayoutOf(row.id).label) + " \"" + row.password + "\"");
    Bytes r = Record(row.id);
    PutString(r, row.foreign, row.password);
    Bytes out = exitinfo::MapForward(exitinfo::LayoutOf(row.id), r, memory);
    EXPECT_EQ(Get(out, row.ra, 4), row.password.empty() ? 0xFFFFFFFFu : RawCrc(row.password));
  }
  EXPECT_NE(RawCrc("secret"), RawCrc("SECRET"));

  // The 21st menu-stack entry is empty after a QuickBBS conversion.
  Bytes full = Record(LayoutId::kQbbs275);
  for (int i = 0; i < 20; ++i) PutString(full, 455 + 9 * i, "MENU" + std::to_string(i));
  PutString(full, 635, "CURRENT");  // the byte after the stack
  Bytes stack = exitinfo::MapForward(exitinfo::LayoutOf(LayoutId::kQbbs275), full, memory);
  EXPECT_EQ(GetString(stack, 1320 + 9 * 19), "MENU19");
  EXPECT_EQ(Bytes(stack.begin() + 1320 + 9 * 20, stack.begin() + 1320 + 9 * 50), Bytes(9 * 30, 0));
}

TEST(ExitInfoMapping, SuperBbsPasswordComesBackFromMemoryOnly) {
  const exitinfo::Layout& sbbs = exitinfo::LayoutOf(LayoutId::kSbbs117);
  Bytes rec = Record(LayoutId::kSbbs117);
  PutString(rec, 303, "Open Sesame");
  exitinfo::MappingMemory memory;
  Bytes ra = exitinfo::MapForward(sbbs, rec, memory);
  // The RA 2.00 record holds only the check value, never the text.
  EXPECT_EQ(std::string(ra.begin(), ra.end()).find("Sesame"), std::string::npos);
  EXPECT_EQ(Get(ra, 624, 4), RawCrc("Open Sesame"));

  Bytes other = rec;
  PutString(other, 303, "XYZ");
  EXPECT_EQ(GetString(exitinfo::MapBack(sbbs, ra, other, memory), 303), "Open Sesame");
  memory.Forget();
  EXPECT_TRUE(memory.saved_password.empty());
}

TEST(ExitInfoMapping, QuickBbs275BirthDate) {
  struct Row {
    uint32_t packed;
    const char* text;        // after the forward conversion
    const char* changed_to;  // RA 2.00 birth date at the end (nullptr: unchanged)
    uint32_t want_back;
  } rows[] = {
      {0x1ACF0000u, "06-15-93", nullptr, 0x1ACF0000u},
      {0, "00-00-80", nullptr, 0},
      {0x1ACF5A3Cu, "06-15-93", nullptr, 0x1ACF5A3Cu},  // time part kept
      {0x2A210000u, "01-01-01", nullptr, 0x2A210000u},  // 2001: cannot be packed back
      {0x1ACF0000u, "06-15-93", "12-31-85", 0x0B9F0000u},
      {0x1ACF0000u, "06-15-93", " 6-15-93", 0x1ACF0000u},  // leading blank
      {0x1ACF1234u, "06-15-93", "06-16-93", 0x1AD00000u},  // changed: time part zero
      {0x1ACF0000u, "06-15-93", "xx-15-93", 0x1A0F0000u},  // not a number: 0
      {0x1ACF0000u, "06-15-93", "01-01-05", 0x1ACF0000u},  // 1905: kept, not wrapped
      {0x1ACF0000u, "06-15-93", "13-01-93", 0x1ACF0000u},  // no month 13
      {0x1ACF0000u, "06-15-93", "06-40-93", 0x1ACF0000u},  // day beyond its bits
  };
  const exitinfo::Layout& q275 = exitinfo::LayoutOf(LayoutId::kQbbs275);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " / " + (row.changed_to ? row.changed_to : "unchanged"));
    Bytes rec = Record(LayoutId::kQbbs275);
    Put(rec, 395, 4, row.packed);
    exitinfo::MappingMemory memory;
    Bytes ra = exitinfo::MapForward(q275, rec, memory);
    EXPECT_EQ(GetString(ra, 1137), row.text);
    if (row.changed_to) PutString(ra, 1137, row.changed_to);
    EXPECT_EQ(Get(exitinfo::MapBack(q275, ra, rec, memory), 395, 4), row.want_back);
  }
}

}  // namespace
