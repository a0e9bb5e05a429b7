// The ASCII helpers touch a to z and blanks only: code page 437 letters and
// UTF-8 bytes pass as they are.
#include "platform/base/ascii.h"

#include <gtest/gtest.h>

TEST(Ascii, OnlyAToZAndTrailingBlanksChange) {
  struct Case {
    const char* text;
    const char* upper;
    const char* trimmed;
  } cases[] = {
      {"gtv.dbf", "GTV.DBF", "gtv.dbf"},
      {"carrier \x84  ", "CARRIER \x84  ", "carrier \x84"},
      {"   ", "   ", ""},
      {" a\tb ", " A\tB ", " a\tb"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii::Upper(c.text), c.upper) << c.text;
    EXPECT_EQ(ascii::TrimRight(c.text), c.trimmed) << c.text;
  }
  struct Pair {
    const char* a;
    const char* b;
    bool equal;
  } pairs[] = {{"exitinfo.bbs", "EXITINFO.BBS", true},
               {"GTVD01.ERR", "gtvd01.err", true},
               {"GTVD01.ERR", "GTVD01.ER", false},
               {"\x84", "\x8e", false},  // a code page 437 pair is not folded
               {"", "", true}};
  for (const Pair& p : pairs) EXPECT_EQ(ascii::EqualIgnoringCase(p.a, p.b), p.equal) << p.a;
}
