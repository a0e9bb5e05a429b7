#include <gtest/gtest.h>

#include "manager/common/table_record.h"
#include "manager/deposits/capitalize_name.h"
#include "manager/deposits/deposit_keys.h"
#include "manager/deposits/import_mapping.h"
#include "manager/deposits/record_scramble.h"

namespace {

constexpr uint8_t kTableKey = 0xB7;  // the built-in table key

std::string Cp(std::initializer_list<int> codes) {
  std::string out;
  for (int c : codes) out += static_cast<char>(c);
  return out;
}

TableRecord WithName(const std::string& name, const std::string& maiden = "") {
  TableRecord record{};
  SetField(record, table_record::kName, name);
  SetField(record, table_record::kMaiden, maiden);
  return record;
}

}  // namespace

TEST(CapitalizeName, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"JOHN SMITH", "John Smith"},
      {"mary SMITH-JONES", "Mary Smith-Jones"},
      {"PAT O'NEIL", "Pat O'neil"},  // no capital after an apostrophe
      {"a.b/c:d[e]f\\g(h)i*j,k$l\"m", "A.B/C:D[E]F\\G(H)I*J,K$L\"M"},
      {"x_y", "X_y"},  // underscore is no separator
      {"  lead", "  Lead"},
      {"", ""},
      // Code page 437: ÄÖÜ small inside a word, ü é ä capital at a word start.
      {Cp({0x8E, 0x99, 0x9A}) + " " + Cp({0x81, 0x82}) + "-" + Cp({0x84, 'x'}),
       Cp({0x8E, 0x94, 0x81}) + " " + Cp({0x9A, 0x82}) + "-" + Cp({0x8E, 'x'})},
      // Letters outside the tables (ß, á) are left alone.
      {Cp({0xE1, 'A', 0xA0}), Cp({0xE1, 'a', 0xA0})},
  };
  for (const Case& c : cases) EXPECT_EQ(CapitalizeName(c.in), c.out) << c.in;
}

TEST(DepositKeys, FullWidthUpperCasedFieldThenRecordNumber) {
  TableRecord record = WithName("Anna Berg", "m" + Cp({0x81}) + "ller");
  std::string name_key = NameKey(record, 12);
  EXPECT_EQ(name_key, "ANNA BERG" + std::string(26, ' ') + "   12");
  EXPECT_EQ(name_key.size(), 40u);
  EXPECT_EQ(MaidenKey(record, 7), "M" + Cp({0x9A}) + "LLER" + std::string(9, ' ') + "    7");
  EXPECT_EQ(MaidenKey(record, 99999).substr(15), "99999");

  // A full-width field read from the table is blank-padded already.
  TableRecord full = WithName(std::string(35, 'z'));
  EXPECT_EQ(NameKey(full, 1), std::string(35, 'Z') + "    1");
}

TEST(DepositKeys, KeepTheirLengthForSharpSAndHugeRecordNumbers) {
  // The sharp s is not expanded, whatever the country setting says.
  setenv("COUNTRY", "049", 1);
  TableRecord record = WithName("Stra" + Cp({0xE1}) + "e", "Gro" + Cp({0xE1}));
  EXPECT_EQ(NameKey(record, 3), "STRA" + Cp({0xE1}) + "E" + std::string(29, ' ') + "    3");
  EXPECT_EQ(MaidenKey(record, 3), "GRO" + Cp({0xE1}) + std::string(11, ' ') + "    3");
  unsetenv("COUNTRY");
  EXPECT_EQ(NameKey(record, 123456).size(), 40u);
  EXPECT_EQ(MaidenKey(record, 123456).size(), 20u);
}

TEST(ScrambleRecord, FirstBytePlainRestXoredAndItsOwnInverse) {
  // The 91 bytes after the deletion flag: NAME "Ab..." then the rest.
  std::vector<uint8_t> bytes(91);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  bytes[0] = 'A';
  bytes[1] = 'b';
  std::vector<uint8_t> plain = bytes;
  ScrambleRecord(bytes.data(), bytes.size());
  EXPECT_EQ(bytes[0], 'A');
  for (size_t i = 1; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], plain[i] ^ kTableKey) << i;
  ScrambleRecord(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, plain);
}

TEST(ImportMapping, DateFollowsTheTableOrder) {
  struct Case {
    std::string date;
    int country;
    std::string out;
  } cases[] = {
      {"06-15-94", 1, "06/15/94"},
      {"06-15-94", 49, "15.06.94"},
      {"12-31-99", 44, "31/12/99"},
      {"01-02-03", 39, "02-01-03"},
      {"1-2-3", 1, ""},  // not MM-DD-YY: a blank date
      {"ab-cd-ef", 1, ""},
      {"", 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DepositDateInOrder(c.date, DateOrder::ForCountry(c.country)), c.out)
        << c.date << " country " << c.country;
}

TEST(ImportMapping, FieldsCapitalisedUpperCasedAndCut) {
  using namespace table_record;
  DepositFields deposit{"JEAN-PAUL D'ARCY", "555-1234", "o" + Cp({0x94}) + "berg", "secret pw",
                        "06-15-94"};
  TableRecord record = MapDeposit(deposit, DateOrder());
  EXPECT_EQ(record[kDeletedOffset], 0);
  EXPECT_EQ(FieldText(record, kName), "Jean-Paul D'arcy");
  EXPECT_EQ(FieldText(record, kVoice), "555-1234");
  EXPECT_EQ(FieldText(record, kMaiden), "O" + Cp({0x99}) + "BERG");
  EXPECT_EQ(FieldText(record, kPassword), "SECRET PW");
  EXPECT_EQ(FieldText(record, kEntryDate), "06/15/94");

  DepositFields wide{std::string(40, 'n'), std::string(20, '9'), std::string(20, 'm'),
                     std::string(20, 'p'), "06-15-94"};
  TableRecord cut = MapDeposit(wide, DateOrder());
  EXPECT_EQ(cut[kFields[kName].offset], 35);
  EXPECT_EQ(cut[kFields[kVoice].offset], 18);
  EXPECT_EQ(cut[kFields[kMaiden].offset], 15);
  EXPECT_EQ(cut[kFields[kPassword].offset], 15);
}

// One input rule per field, whichever way text comes in: the record form's
// pictures, the table view's edit in place and the import all read it.
TEST(TableRecord, EachFieldTakesTextByItsRule) {
  using namespace table_record;
  EXPECT_STREQ(FieldPicture(kName), "");
  EXPECT_STREQ(FieldPicture(kVoice), "");
  EXPECT_STREQ(FieldPicture(kMaiden), "@!");
  EXPECT_STREQ(FieldPicture(kPassword), "@!");
  EXPECT_EQ(RuledFieldText(kName, "amy adams"), "amy adams");
  EXPECT_EQ(RuledFieldText(kMaiden, "smith" + Cp({0x81})), "SMITH" + Cp({0x9A}));
  EXPECT_EQ(RuledFieldText(kPassword, "pw 1"), "PW 1");
  const DateOrder month_first = DateOrder::ForCountry(1), day_first = DateOrder::ForCountry(49);
  EXPECT_EQ(RuledFieldText(kEntryDate, "06/15/24", month_first), "06/15/24");
  EXPECT_EQ(RuledFieldText(kEntryDate, "  /  /  ", month_first), "  /  /  ");
  EXPECT_EQ(RuledFieldText(kEntryDate, "13/45/24", month_first), std::nullopt);
  EXPECT_EQ(RuledFieldText(kEntryDate, "15.06.24", day_first), "15.06.24");
  EXPECT_EQ(RuledFieldText(kEntryDate, "06.15.24", day_first), std::nullopt);

  // The import: a date that is no real day is stored blank, as one that is
  // not MM-DD-YY digits at all.
  for (const DateOrder& order : {month_first, day_first}) {
    const bool first = order.day_first();
    DepositFields deposit{"amy", "1", "baker", "pw", "13-45-24"};
    EXPECT_EQ(FieldText(MapDeposit(deposit, order), kEntryDate), "") << first;
    deposit.date = "02-29-24";
    EXPECT_NE(FieldText(MapDeposit(deposit, order), kEntryDate), "") << first;
    deposit.date = "02-30-24";
    EXPECT_EQ(FieldText(MapDeposit(deposit, order), kEntryDate), "") << first;
  }
}

// The record variable as the table checks it: each field's length byte
// where the fields before it end, a date's text in 10 slots, 99 bytes.
TEST(TableRecord, FieldsLaidOutAfterTheDeletionFlag) {
  using namespace table_record;
  struct Expected {
    FieldId field;
    const char* name;
    char type;
    int length;
    size_t offset, capacity;
  };
  const Expected expected[] = {
      {kName, "NAME", 'C', 35, 1, 35},           {kVoice, "VOICE", 'C', 18, 37, 18},
      {kMaiden, "MAIDEN", 'C', 15, 56, 15},      {kPassword, "PASSWRD", 'C', 15, 72, 15},
      {kEntryDate, "ENTRYDATE", 'D', 8, 88, 10},
  };
  for (const Expected& e : expected) {
    const FieldLayout& f = kFields[e.field];
    EXPECT_STREQ(f.name, e.name);
    EXPECT_EQ(f.type, e.type) << e.name;
    EXPECT_EQ(f.length, e.length) << e.name;
    EXPECT_EQ(f.offset, e.offset) << e.name;
    EXPECT_EQ(f.capacity, e.capacity) << e.name;
  }
  EXPECT_EQ(kSize, 99u);
}
