/*
 * Checks the code page 437 conversions in both directions and the separate case mappings built on
 * that character set. Single bytes go through Unicode and back, short texts through UTF-8, and a
 * table of characters is run through five mappings whose results must not be mixed up. Proper case
 * of whole names comes last.
 */
#include "platform/base/cp437.h"
#include "platform/base/cp437_case.h"

#include <gtest/gtest.h>

TEST(Cp437, GlyphsAndRoundTrip) {
  EXPECT_EQ(cp437::ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(cp437::ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(cp437::ToUnicode(0xB0), U'\u2591');
  EXPECT_EQ(cp437::ToUnicode(0xDA), U'\u250C');
  EXPECT_EQ(cp437::ToUnicode(0xFE), U'\u25A0');
  // The way back works only if no two bytes share a code point. Zero is left out.
  for (int b = 1; b < 256; ++b) {
    ASSERT_EQ(cp437::FromUnicode(cp437::ToUnicode(static_cast<uint8_t>(b))), b) << b;
  }
  // Carriage return and line feed pass through as controls here and do not become glyphs.
  EXPECT_EQ(cp437::ToUtf8("\xDA\xC4\r\n"), "\u250C\u2500\r\n");
  EXPECT_EQ(cp437::FromUtf8("\u250C\u2500x"), "\xDA\xC4x");
}

struct CaseRow {
  const char* what;
  uint8_t in;
  // Expected results, in the order the loop below checks them. For a grave (133) the proper
  // capital is a plain A, while fold and key_upper leave 133 alone.
  uint8_t proper_capital, proper_small, fold, key_upper, name_lower;
};

// One row per character that some mapping treats differently from another.
const CaseRow kCaseRows[] = {
    {"a", 'a', 'A', 'a', 'A', 'A', 'a'},
    {"A", 'A', 'A', 'a', 'A', 'A', 'a'},
    {"a umlaut", 132, 142, 132, 142, 142, 132},
    {"A umlaut", 142, 142, 132, 142, 142, 132},
    {"a ring", 134, 143, 134, 134, 143, 134},
    {"c cedilla", 135, 128, 135, 135, 128, 135},
    {"e acute", 130, 144, 130, 144, 144, 130},
    {"ae", 145, 146, 145, 145, 146, 145},
    {"o umlaut", 148, 153, 148, 153, 153, 148},
    {"u umlaut", 129, 154, 129, 154, 154, 129},
    {"n tilde", 164, 165, 164, 164, 165, 164},
    {"a grave", 133, 'A', 133, 133, 133, 133},
    {"a circumflex", 131, 'A', 131, 131, 131, 131},
    {"e grave", 138, 'E', 138, 138, 138, 138},
    {"i acute", 161, 'I', 161, 161, 161, 161},
    {"y diaeresis", 152, 'Y', 152, 152, 152, 152},
    {"sharp s", 225, 225, 225, 225, 225, 225},
    {"C cedilla", 128, 128, 135, 128, 128, 135},
    {"digit", '7', '7', '7', '7', '7', '7'},
};

TEST(Cp437Case, EachMappingIsItsOwnTable) {
  for (const CaseRow& row : kCaseRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(cp437::ProperCapital(row.in), row.proper_capital);
    EXPECT_EQ(cp437::ProperSmall(row.in), row.proper_small);
    EXPECT_EQ(cp437::FoldPasswordChar(row.in), row.fold);
    EXPECT_EQ(cp437::KeyUpper(row.in), row.key_upper);
    EXPECT_EQ(cp437::NameLower(row.in), row.name_lower);
  }
}

// A blank or a hyphen starts a new word, an apostrophe does not.
TEST(Cp437Case, ProperCase) {
  EXPECT_EQ(cp437::ProperCase("JOHN SMITH-JONES"), "John Smith-Jones");
  EXPECT_EQ(cp437::ProperCase("o'brien mcdonald"), "O'brien Mcdonald");
  EXPECT_EQ(cp437::ProperCase(""), "");
}
