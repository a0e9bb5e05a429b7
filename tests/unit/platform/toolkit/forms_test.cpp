// The six built-in forms, compared whole with their pictures: characters
// and colours of every cell of the form's rectangle, and the cells around it
// left as they were.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/error_handler.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"
#include "tests/unit/support/screen_picture.h"

namespace {

using namespace toolkit;
using screen_picture::ColourPicture;
using screen_picture::ColourRows;
using screen_picture::Legend;
using screen_picture::Rows;
using screen_picture::TextPicture;

// Pops each built-in form onto a screen filled with dots in kBackground and compares the result
// with pictures kept here as text. The case functions return a FormCase with the form's rectangle,
// its characters, its colours as letters and the legend for those letters. TextPicture and
// ColourPicture read the screen back in the shape Rows and ColourRows give the expected side. The
// other tests cover finding a form by name, writing a version number over Main, and an unknown
// name, which sets an error while errors are quiet and otherwise ends the program.
constexpr uint8_t kBackground = Attr(kWhite, kGreen, true);  // no form uses it

// Filled by position, so the order of the members matters to each case. The edges are inclusive
// and count from 1, and the pictures must match them: DataWin runs from column 7 to 72 and row 8
// to 16, so it needs 9 rows of 66 cells.
struct FormCase {
  const char* name;
  int left, top, right, bottom;
  std::string text;
  std::string colours;
  // Each letter in colours needs an entry here. A letter has its meaning only within its own case:
  // k is black on light grey in Main but black on cyan in DataWin.
  std::vector<Legend> legend;
};

FormCase MainCase() {
  // The form covers the whole screen, so nothing lies outside it to check. A colour row shorter
  // than 80 goes on with its last letter, so a lone g stands for 80 cells. The box takes columns
  // 15 to 66 of rows 10 to 15; its shadow, letter d, shows two columns to the right and one row
  // below. In row 12 the G cells are Version and, after a gap, the blank columns 43 to 45, where a
  // number can go.
  return {"Main",
          1,
          1,
          80,
          25,
          Rows({
              " Append   Records   View¤Log   Utilities   Configure    Quit                    ",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░┌──────────────────────────────────────────────────┐░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░│             Grandtusk Password Bank              │▒▒░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░│                   Version                        │▒▒░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░│       BBS Access Password Retrival System        │▒▒░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░│     Callers' passwords, for the sysop only       │▒▒░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░└──────────────────────────────────────────────────┘▒▒░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
              "                                                                                ",
          }),
          ColourRows(80,
                     {
                         "krkkkkkkkkrkkkkkkkkkrkkkkkkkkkkrkkkkkkkkkkkrkkkkkkkkkkkkrk",
                         "g",
                         "g",
                         "g",
                         "g",
                         "g",
                         "g",
                         "g",
                         "g",
                         "ggggggggggggggbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBg",
                         "ggggggggggggggbbbbbbbbbbbbbbcccccccccccccccccccccccbbbbbbbbbbbbbbBddg",
                         "ggggggggggggggbbbbbbbbbbbbbbbbbbbbGGGGGGGbGGGbbbbbbbbbbbbbbbbbbbbBddg",
                         "ggggggggggggggbbbbbbbbyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyybbbbbbbbBddg",
                         "ggggggggggggggbbbbbwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwbbbbbBddg",
                         "ggggggggggggggbBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBddg",
                         "ggggggggggggggggddddddddddddddddddddddddddddddddddddddddddddddddddddg",
                         "g",
                         "g",
                         "g",
                         "g",
                         "g",
                         "g",
                         "g",
                         "g",
                         "k",
                     }),
          {{'k', Attr(kBlack, kLightGray)},
           {'r', Attr(kRed, kLightGray)},
           {'g', Attr(kLightGray, kBlack)},
           {'d', Attr(kDarkGray, kBlack)},
           {'b', Attr(kBlack, kBlue)},
           {'B', Attr(kLightBlue, kBlue)},
           {'c', Attr(kLightCyan, kBlue)},
           {'G', Attr(kLightGreen, kBlue)},
           {'y', Attr(kYellow, kBlue)},
           {'w', Attr(kWhite, kBlue)}}};
}

FormCase GvOpenCase() {
  // The gaps between the words are uneven, so the rows are written out and not built from a
  // repeated pattern. The odd rows are empty but still count: their cells must be blanks in light
  // grey on blue, not background dots.
  return {"GvOpen",
          1,
          1,
          80,
          25,
          Rows({
              "                                                                                ",
              " Security      Security       Security      Security     Security     Security  ",
              "                                                                                ",
              "ty       Security      Security       Security      Security     Security    Sec",
              "                                                                                ",
              "  Security       Security      Security      Security      Security      Securit",
              "                                                                                ",
              "rity      Security       Security      Security       Security      Security    ",
              "                                                                                ",
              "    Security      Security       Security      Security       Security      Secu",
              "                                                                                ",
              "curity      Security      Security        Security     Security      Security   ",
              "                                                                                ",
              "      Security      Security      Security       Security     Security       Sec",
              "                                                                                ",
              "Security      Security      Security      Security       Security     Security  ",
              "                                                                                ",
              "ty      Security      Security      Security      Security       Security     Se",
              "                                                                                ",
              "  Security      Security      Security      Security      Security        Securi",
              "                                                                                ",
              "rity      Security      Security      Security      Security      Security      ",
              "                                                                                ",
              "    Security      Security      Security      Security      Security       Secur",
              "                                                                                ",
          }),
          ColourRows(80, {"l", "l", "l", "l", "l", "l", "l", "l", "l", "l", "l", "l", "l",
                          "l", "l", "l", "l", "l", "l", "l", "l", "l", "l", "l", "l"}),
          {{'l', Attr(kLightGray, kBlue)}}};
}

FormCase RecBarCase() {
  // The rectangle is a single row, so the outside check covers row 1 and rows 3 to 25. Red marks
  // the first letter of each word: S in column 2, F in column 10. The last k carries on to column
  // 80.
  return {
      "RecBar",
      1,
      2,
      80,
      2,
      Rows({" Search  Find  Edit  Add  Delete  View  Index  Clean  Quit                      "}),
      ColourRows(80, {"krkkkkkkkrkkkkkrkkkkkrkkkkrkkkkkkkrkkkkkrkkkkkkrkkkkkkrk"}),
      {{'k', Attr(kBlack, kLightGray)}, {'r', Attr(kRed, kLightGray)}}};
}

FormCase DataWinCase() {
  // Each label's colon stands at column 32, which leaves columns 33 to 71 free for values. The top
  // and left edges are black, the right and bottom ones light cyan, and the divider in row 14 is
  // light cyan after its first cell.
  return {"DataWin",
          7,
          8,
          72,
          16,
          Rows({
              "┌────────────────────────────────────────────────────────────────┐",
              "│            User Name   :                                       │",
              "│            Voice Phone :                                       │",
              "│  Mother's Maiden Name  :                                       │",
              "│  Users Access Password :                                       │",
              "│      Record Entry Date :                                       │",
              "├────────────────────────────────────────────────────────────────┤",
              "│      Ctl-W: Save/Exit   Ctl-U: Restore Field   Esc: Abort      │",
              "└────────────────────────────────────────────────────────────────┘",
          }),
          ColourRows(66,
                     {
                         "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkC",
                         "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkC",
                         "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkC",
                         "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkC",
                         "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkC",
                         "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkC",
                         "kC",
                         "kkkkkkkCCCCCCkkkkkkkkkkkkkCCCCCCkkkkkkkkkkkkkkkkkCCCCkkkkkkkkkkkkC",
                         "kC",
                     }),
          {{'k', Attr(kBlack, kCyan)}, {'C', Attr(kLightCyan, kCyan)}}};
}

FormCase CmdKeysCase() {
  // The edges are coloured the other way round from DataWin: top and left are bright, right and
  // bottom black. The four arrows are 0x18 to 0x1B in code page 437, values that are control codes
  // in plain text, 0x1B being Escape; here they must stand in cells as pictures.
  return {
      "CmdKeys",
      1,
      23,
      80,
      25,
      Rows({
          "┌─────────────────────────────────Command Keys─────────────────────────────────┐",
          "│ ↑↓ →←  Home: First  End: Last   Esc: Exit   Enter: Select/Return  F10: Menu  │",
          "└──────────────────────────────────────────────────────────────────────────────┘",
      }),
      ColourRows(
          80,
          {
              "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLccccccccccccLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLb",
              "Lbyyyyybbyyyyybwwwwwbbyyyybwwwwbbbyyyybwwwwbbbyyyyyybwwwwwwwwwwwwwbbyyyybwwwwb",
              "Lb",
          }),
      {{'L', Attr(kLightBlue, kBlue)},
       {'b', Attr(kBlack, kBlue)},
       {'c', Attr(kLightCyan, kBlue)},
       {'y', Attr(kYellow, kBlue)},
       {'w', Attr(kWhite, kBlue)}}};
}

FormCase PwdWinCase() {
  // The 15 light cyan blanks after the label lie at columns 35 to 49 of row 8, the same place and
  // width as the masked field in input_field_test.cpp. The title takes 19 cells of the top edge,
  // from column 28.
  return {"PwdWin",
          22,
          6,
          53,
          11,
          Rows({
              "┌─────Set Access Password──────┐",
              "│                              │",
              "│  Password:                   │",
              "├──────────────────────────────┤",
              "│      Esc: Abort Change       │",
              "└──────────────────────────────┘",
          }),
          ColourRows(32,
                     {
                         "kkkkkkccccccccccccccccccckkkkkkR",
                         "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkR",
                         "kkkGGGGGGGGGkccccccccccccccckkkR",
                         "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkR",
                         "kkkkkkkyyyykwwwwwwwwwwwwkkkkkkkR",
                         "kR",
                     }),
          {{'k', Attr(kBlack, kRed)},
           {'R', Attr(kLightRed, kRed)},
           {'c', Attr(kLightCyan, kRed)},
           {'G', Attr(kLightGreen, kRed)},
           {'y', Attr(kYellow, kRed)},
           {'w', Attr(kWhite, kRed)}}};
}

// Every cell outside the form's rectangle still holds the background.
std::string CellsDisturbedOutside(const FormCase& f) {
  // Lists the disturbed cells as column and row, so a failure names them; an empty string means
  // none changed.
  std::string changed;
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col) {
      bool inside = col >= f.left && col <= f.right && row >= f.top && row <= f.bottom;
      // The whole cell is compared, so a change of colour under an unchanged dot counts too.
      if (!inside && CellAt(col, row) != Cell{'.', kBackground})
        changed += " (" + std::to_string(col) + "," + std::to_string(row) + ")";
    }
  return changed;
}

TEST(Forms, EachFormMatchesItsPictureAndLeavesTheRestAlone) {
  for (const FormCase& f :
       {MainCase(), GvOpenCase(), RecBarCase(), DataWinCase(), CmdKeysCase(), PwdWinCase()}) {
    SCOPED_TRACE(f.name);
    StartHeadlessScreen();
    // The fill has to come before the form is popped, and again for each one: cells left by the
    // form before would count as disturbed.
    FillRect(1, 1, kScreenCols, kScreenRows, '.', kBackground);
    // A failed assert leaves the test at once, so the forms after it are not tried; comparing
    // pictures with no form drawn would tell nothing.
    ASSERT_TRUE(PopLibMem(f.name));
    EXPECT_EQ(TextPicture(f.left, f.top, f.right, f.bottom), f.text);
    EXPECT_EQ(ColourPicture(f.left, f.top, f.right, f.bottom, f.legend), f.colours);
    EXPECT_EQ(CellsDisturbedOutside(f), "");
  }
}

TEST(Forms, NamesAreFoundInAnyLetterCase) {
  StartHeadlessScreen();
  for (const char* name : {"main", "GVOPEN", "recbar", "DataWin", "cmdkeys", "pwdwin"}) {
    EXPECT_TRUE(FormExists(name)) << name;
  }
  // PopLibMem has to find the name in any letter case as FormExists does; Security in row 2 shows
  // that GvOpen was the form drawn.
  EXPECT_TRUE(PopLibMem("gvOPEN"));
  EXPECT_EQ(RowText(2, 2, 9), "Security");
}

TEST(Forms, MainWithTheVersionReadsVersionThenTheNumber) {
  StartHeadlessScreen();
  PopLibMem("Main");
  // Version ends at column 41 and one blank follows, so the number starts at 43 and its four
  // characters end at 46.
  WriteAt(43, 12, "1.01", Attr(kLightGreen, kBlue));
  EXPECT_EQ(RowText(12, 35, 46), "Version 1.01");
  // Column 46 is black on blue in the form itself, so its light green can only come from the
  // write.
  for (int col = 43; col <= 46; ++col) EXPECT_EQ(CellAt(col, 12).attr, Attr(kLightGreen, kBlue));
  EXPECT_EQ(CellAt(47, 12).ch, ' ');
  EXPECT_EQ(CellAt(66, 12).ch, 0xB3);  // the frame is still there
}

TEST(Forms, AnUnknownNameIsErrorTwoWithItsMessage) {
  StartHeadlessScreen();
  FillRect(1, 1, kScreenCols, kScreenRows, '.', kBackground);
  {
    errors::QuietErrors quiet;
    errors::ClearLastError();
    EXPECT_FALSE(PopLibMem("Nowhere"));
  }
  EXPECT_EQ(errors::LastError(), 2);
  EXPECT_EQ(errors::LastErrorMessage(),
            "ERROR: Screen Nowhere not found in linked screen library [PopLibMem]");
  EXPECT_EQ(RowText(13), std::string(80, '.'));
}

TEST(FormsDeathTest, AnUnknownNameEndsTheProgramWithCodeTwo) {
  // With this style the child process starts the test binary anew and runs this test alone up to
  // the statement, instead of carrying on from a fork of the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Errors are not quiet here, so PopLibMem does not return. The child has to exit normally with
  // code 2, the same number LastError gives in the test above; an end by signal fails.
  EXPECT_EXIT(
      {
        StartHeadlessScreen("x");
        PopLibMem("Nowhere");
      },
      testing::ExitedWithCode(2), "");
}

}  // namespace
