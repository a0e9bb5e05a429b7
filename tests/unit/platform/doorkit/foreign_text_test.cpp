#include <gtest/gtest.h>

#include <string>

#include "platform/doorkit/door_kit.h"

using doorkit::Foreign;
using doorkit::SafeForTerminal;
using doorkit::Text;
using doorkit::Viewer;

// What a name from a drop file becomes on each terminal.
TEST(ForeignText, ControlBytesBecomeQuestionMarksForTheCallerAndGlyphsLocally) {
  struct Case {
    std::string text;
    std::string caller;
    std::string local;  // UTF-8
  };
  const Case cases[] = {
      {"Joe", "Joe", "Joe"},
      {"\x1b]0;pwned\x07", "?]0;pwned?", "\u2190]0;pwned\u2022"},
      {"\x1b[6n", "?[6n", "\u2190[6n"},
      {"\x1b"
       "c",
       "?c", "\u2190c"},
      {std::string("a\0b", 3), "a?b", "a b"},  // NUL draws as a blank
      {"\r\n\b\x7f", "????", "\u266a\u25d9\u25d8\u2302"},
      // Code page 437 letters stay what they are (0x9B is a cent sign, no CSI).
      {"J\x81rgen \x9b", "J\x81rgen \x9b", "J\u00fcrgen \u00a2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeForTerminal(c.text, Viewer::kCaller), c.caller) << c.text;
    EXPECT_EQ(SafeForTerminal(c.text, Viewer::kLocalScreen), c.local) << c.text;
  }
}

TEST(ForeignText, TheDoorsOwnPiecesGoOutAsTheyAre) {
  const Text text = "\a\x1b[1;33m" + Foreign{"Joe\x1b]2;x\x07"} + ", hi";
  EXPECT_EQ(text.ForCaller(), "\a\x1b[1;33mJoe?]2;x?, hi");
  EXPECT_EQ(text.Raw(), "\a\x1b[1;33mJoe\x1b]2;x\x07, hi");
  // Own control bytes take no column; every byte of a foreign piece one.
  EXPECT_EQ(text.Columns(), 6 + 9 + 4);
}
