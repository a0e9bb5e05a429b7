// Message boxes, pop-up menus and bar menus under scripted keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/colors.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/menu.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"

namespace {

using namespace toolkit;
using namespace std::string_literals;

// Finds text on the screen; returns {col,row} or {0,0}.
std::pair<int, int> Find(const std::string& text) {
  // Columns and rows count from 1 while find() counts from 0, hence the + 1. No real cell has
  // column or row 0, so {0,0} can stand for "not found". Of several matches the topmost row wins,
  // then the leftmost.
  for (int row = 1; row <= kScreenRows; ++row) {
    size_t at = RowText(row).find(text);
    if (at != std::string::npos) return {static_cast<int>(at) + 1, row};
  }
  return {0, 0};
}

// Takes RowText alone, without attributes, so two equal dumps show that the characters match and
// say nothing about colours.
std::string ScreenDump() {
  std::string s;
  for (int row = 1; row <= kScreenRows; ++row) s += RowText(row) + "\n";
  return s;
}

TEST(MessageBox, StayingBoxIsCentredTitledSplitAndRemovable) {
  StartHeadlessScreen();
  PopLibMem("GvOpen");
  // Taken with the form already up, so CloseBox has to bring back what lay under the box, not just
  // blank the area.
  std::string before = ScreenDump();
  BoxRect r = ShowBox("Updating Configuration File....;second line");
  // The two sides are the free columns left and right of the box. An odd number of them cannot be
  // split evenly, 45 for example giving 22 and 23, so a difference of one is allowed.
  EXPECT_LE(std::abs((r.left - 1) - (kScreenCols - r.right)), 1);  // centred across
  EXPECT_LE(std::abs((r.top - 1) - (kScreenRows - r.bottom)), 1);  // and down
  EXPECT_EQ(Find("Updating Configuration File...."), std::make_pair(r.left + 2, r.top + 1));
  EXPECT_EQ(Find("second line"), std::make_pair(r.left + 2, r.top + 2));
  EXPECT_NE(RowText(r.top).find(" Information "), std::string::npos);
  EXPECT_EQ(CellAt(r.left, r.top).ch, 0xDA);
  EXPECT_EQ(CellAt(r.left + 2, r.top + 1).attr, CurrentColors().box_text);
  CloseBox();
  EXPECT_EQ(ScreenDump(), before);
}

TEST(MessageBox, PasswordPromptBoxLeavesRoomForItsField) {
  StartHeadlessScreen();
  // The blanks only widen the box: 9 + 17 = 26 characters fill columns left+2 to left+27, and a
  // 15-character field starting at left+13 ends at left+27 too.
  BoxRect r = ShowBox("Password:" + std::string(17, ' '));
  EXPECT_EQ(RowText(r.top + 1, r.left + 2, r.left + 10), "Password:");
  // The prompt's 15-character field, 13 columns right of the left edge, fits inside.
  EXPECT_LT(r.left + 13 + 14, r.right);
}

TEST(MessageBox, CodeFourBlinksUntilCodeZero) {
  StartHeadlessScreen();
  // The s suffix keeps the \0 and what follows it; a plain literal turned into a std::string would
  // end after OWN.
  ShowBox(
      "You must setup your \x04OWN\0 Access Password!;Please choose Configuration and do so..."s);
  // The text is looked up without its control bytes, so it is found only if they take no cell.
  // "You must setup your " is 20 characters long, which puts OWN at offsets 20 to 22 of the 40
  // checked below.
  auto [col, row] = Find("You must setup your OWN Access Password!");
  ASSERT_NE(col, 0);
  for (int i = 0; i < 40; ++i) {
    bool own = i >= 20 && i < 23;
    EXPECT_EQ(Blinks(CellAt(col + i, row).attr), own) << "offset " << i;
  }
}

TEST(MessageBox, MonochromeDisplayGetsBlackOnLightGrey) {
  StartHeadlessScreen("", false);
  EXPECT_FALSE(ColorDisplay());
  BoxRect r = ShowBox("Database is empty.");
  EXPECT_EQ(CellAt(r.left + 2, r.top + 1).attr, Attr(kBlack, kLightGray));
  // Starting again with the default arguments also shows that the monochrome choice does not carry
  // over to the next screen.
  StartHeadlessScreen();
  EXPECT_TRUE(ColorDisplay());
  EXPECT_EQ(CurrentColors().box_text, Attr(kWhite, kMagenta));
}

TEST(MessageBox, ALineWiderThanTheScreenGoesOnBelow) {
  StartHeadlessScreen();
  // With its quotes the path is 86 characters long, more than the 80 columns, so it cannot fit on
  // one row even without the words after it.
  std::string path =
      "\"/home/sysop/bbs/doors/password-bank/nodes/" + std::string(30, 'x') + "/GTVDUSE.LOG\"";
  BoxRect r = ShowBox(path + " Not Found!");
  EXPECT_GE(r.left, 1);
  EXPECT_LE(r.right, 80);
  std::string shown;
  for (int row = r.top + 1; row < r.bottom; ++row) {
    std::string part = RowText(row, r.left + 2, r.right - 2);
    // Cuts off the padding on the right. On a blank row find_last_not_of gives npos, and npos + 1
    // is 0, so the whole row is erased.
    shown += part.erase(part.find_last_not_of(' ') + 1);
  }
  EXPECT_NE(shown.find("/GTVDUSE.LOG\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("Not Found!"), std::string::npos) << shown;
}

// A long path goes on at one of its folders: no row ends inside a name,
// and the rows joined give the text back.
TEST(MessageBox, ALongPathIsBrokenAfterASlash) {
  const std::string pytest = "/tmp/pytest-of-root/pytest-12/test_a_fatal_file_error_says_wh0/";
  // The three texts are 111, 123 and 137 characters long, so each has to be broken at least once.
  const std::string cases[] = {
      "File: " + pytest + "GTV.CFG is shorter than its 53-byte record",
      "Cannot open " + pytest + std::string(40, 'd') + "/GTV.DBF",
      pytest + pytest + "GTVDUSE.LOG",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    StartHeadlessScreen();
    BoxRect r = ShowBox(text);
    std::vector<std::string> rows;
    for (int row = r.top + 1; row < r.bottom; ++row) {
      std::string shown = RowText(row, r.left + 2, r.right - 2);
      shown.erase(shown.find_last_not_of(' ') + 1);
      rows.push_back(shown);
    }
    // With a single row the checks on row ends below would pass without testing a break.
    ASSERT_GT(rows.size(), 1u);
    std::string joined;
    for (size_t i = 0; i < rows.size(); ++i) {
      const char last = rows[i].back();
      if (i + 1 < rows.size()) {
        // joined holds the text up to this row, dropped spaces put back, so the index is that of
        // the character just after the row. A first row of "File:" would be 5 long, and text[5] is
        // the space where the break fell.
        EXPECT_TRUE(last == '/' || text[joined.size() + rows[i].size()] == ' ')
            << "row " << i << " ends inside a name: " << rows[i];
      }
      joined += rows[i];
      // A break at a space drops the space, while a break after a slash drops nothing, so only the
      // first kind needs one put back.
      if (i + 1 < rows.size() && last != '/') joined += ' ';
    }
    EXPECT_EQ(joined, text);
  }
}

// A path from the system is shown as it is: UTF-8 in code page 437, a ';'
// not a line break, a byte 4 not a blink; markup around it still works.
TEST(MessageBox, LiteralTextIsNeverMarkup) {
  StartHeadlessScreen();
  // The literal is in two pieces because B is a hex digit: "\x04Blink" would be read as the single
  // byte 0x4B followed by "link".
  BoxText text(
      "\x04"
      "Blink\0 \""s);
  text.SystemText("/bbs/uml\xC3\xA4ut;x\x04y/GTVDUSE.LOG").Markup("\" Not Found!;next");
  BoxRect r = ShowBox(text);
  // The two UTF-8 bytes C3 A4 become the one byte 0x84, and the path's own ';' and byte 4 stay as
  // characters, while the markup's blink codes are gone and its ';' has started a new row.
  std::string line = "Blink \"/bbs/uml\x84ut;x\x04y/GTVDUSE.LOG\" Not Found!";
  EXPECT_EQ(Find(line), std::make_pair(r.left + 2, r.top + 1)) << ScreenDump();
  EXPECT_EQ(Find("next"), std::make_pair(r.left + 2, r.top + 2));
  EXPECT_TRUE(Blinks(CellAt(r.left + 2, r.top + 1).attr));
  // "Blink" takes offsets 0 to 4. From 5 on nothing may blink, not even after the byte 4 inside
  // the path.
  for (int i = 5; i < static_cast<int>(line.size()); ++i) {
    EXPECT_FALSE(Blinks(CellAt(r.left + 2 + i, r.top + 1).attr)) << "offset " << i;
  }
  CloseBox();
  // A character code page 437 lacks gets a stand-in.
  ShowBox(BoxText().SystemText("\xE2\x82\xAC/x"));
  EXPECT_NE(Find("?/x").first, 0);
}

TEST(MessageBox, TitleCanBeSet) {
  StartHeadlessScreen();
  SetBoxTitle("ERROR");
  BoxRect r = ShowBox("Invalid Password!;You're outta here!");
  EXPECT_NE(RowText(r.top).find(" ERROR "), std::string::npos);
  // Puts back the title that other tests look for, so that they do not depend on the order in
  // which tests run.
  SetBoxTitle("Information");
}

TEST(MessageBox, WaitingBoxShowsPressAnyKeyAndTakesOneKey) {
  StartHeadlessScreen("xy");
  std::string before = ScreenDump();
  bool seen = false;
  // Look at the box while it waits: the first key is read with the box up.
  WaitBox("\"smith\" not found.");
  EXPECT_EQ(ScreenDump(), before);
  // Of the two keys queued, x closed the box; y must still be there for the next reader.
  EXPECT_EQ(ReadKey(), CharKey('y'));
  StartHeadlessScreen();
  try {
    // With no keys queued the wait throws NoMoreKeys while the box is still up, which lets the
    // handler look at it. If nothing is thrown, seen stays false and the test fails.
    WaitBox("Database is empty.");
  } catch (const NoMoreKeys&) {
    auto [col, row] = Find(" Press any key... ");
    seen = col != 0 && CellAt(col - 1, row).ch == 0xC4;  // in the bottom edge
  }
  EXPECT_TRUE(seen);
}

TEST(MessageBox, ButtonsReturnTheChosenWordsFirstLetter) {
  struct Case {
    const char* mode;
    const char* keys;
    char expected;
  };
  // The first button starts lit and moves wrap round, so Left from Yes lands on No. A letter
  // chooses in either case and comes back as a capital, other letters are passed over, and Esc
  // gives a space whichever button is lit.
  const Case cases[] = {
      {"BUTTONS=Yes No", "<Enter>", 'Y'},
      {"BUTTONS=Yes No", "n", 'N'},
      {"BUTTONS=Yes No", "N", 'N'},
      {"BUTTONS=Yes No", "<Right><Enter>", 'N'},
      {"BUTTONS=Yes No", "<Left><Enter>", 'N'},
      {"BUTTONS=Yes No", "<Tab><Tab><Enter>", 'Y'},
      {"Buttons= No Yes", "<Enter>", 'N'},
      {"Buttons= No Yes", "y", 'Y'},
      {"Buttons= No Yes", "qy", 'Y'},
      {"Buttons= No Yes", "<Esc>", ' '},
      {"Buttons= No Yes", "<Right><Esc>", ' '},
  };
  for (const Case& c : cases) {
    StartHeadlessScreen(c.keys);
    std::string before = ScreenDump();
    char got = MessageBox(
        "This will remove all records from the;Password Databse, should we continue?", c.mode);
    EXPECT_EQ(got, c.expected) << c.mode << " keys " << c.keys;
    EXPECT_EQ(ScreenDump(), before) << c.mode << " keys " << c.keys;
    EXPECT_FALSE(KeyWaiting()) << c.keys;
  }
}

TEST(MessageBox, ButtonsShowUnderTheText) {
  StartHeadlessScreen();
  try {
    AskBox("Stop searching?", "Yes No");
  } catch (const NoMoreKeys&) {}
  auto [text_col, text_row] = Find("Stop searching?");
  auto [button_col, button_row] = Find(" Yes ");
  EXPECT_GT(button_row, text_row);
  EXPECT_EQ(CellAt(button_col, button_row).attr, CurrentColors().box_button_lit);
  EXPECT_EQ(CellAt(Find(" No ").first, button_row).attr, CurrentColors().box_text);
}

constexpr const char* kUtilities =
    "[R]ebuild Index Files;[Z]ap the Database;[L]og Comment;[D]elete Log";

TEST(PopupMenu, KeysChooseAsExpected) {
  struct Case {
    const char* keys;
    int item;
    char letter;
    std::vector<int> help;  // items lit, in order
  };
  // The callback runs for item 1 on opening and again after each move. A hot letter chooses
  // without lighting its item, so "l" returns 3 with only 1 in the list. Left and Right choose the
  // lit item as Enter does.
  const Case cases[] = {
      {"<Enter>", 1, 'R', {1}},
      {"<Down><Enter>", 2, 'Z', {1, 2}},
      {"<Up><Enter>", 4, 'D', {1, 4}},
      {"<Down><Down><Down><Down><Enter>", 1, 'R', {1, 2, 3, 4, 1}},
      {"l", 3, 'L', {1}},
      {"D", 4, 'D', {1}},
      {"<Down><Right>", 2, 'Z', {1, 2}},
      {"<Down><Down><Left>", 3, 'L', {1, 2, 3}},
      {"x<Esc>", 0, ' ', {1}},
      {"<Down><Esc>", 0, ' ', {1, 2}},
  };
  for (const Case& c : cases) {
    StartHeadlessScreen(c.keys);
    PopLibMem("Main");
    std::string before = ScreenDump();
    std::vector<int> help;
    MenuChoice got = Menu(31, 2, kUtilities, [&](int item) { help.push_back(item); });
    EXPECT_EQ(got.item, c.item) << "keys " << c.keys;
    EXPECT_EQ(got.letter, c.letter) << "keys " << c.keys;
    EXPECT_EQ(help, c.help) << "keys " << c.keys;
    EXPECT_EQ(ScreenDump(), before) << "keys " << c.keys;
  }
}

TEST(PopupMenu, ShowsItemsWithoutBracketsAndHotLettersInTheirColour) {
  StartHeadlessScreen();
  try {
    Menu(31, 2, kUtilities);
  } catch (const NoMoreKeys&) {}
  EXPECT_EQ(CellAt(31, 2).ch, 0xDA);  // top-left corner where asked
  EXPECT_EQ(RowText(3, 33, 51), "Rebuild Index Files");
  EXPECT_EQ(RowText(4, 33, 50), "Zap the Database  ");
  // This cell is the hot letter R, so on the lit item the lit colour wins over the hot one.
  EXPECT_EQ(CellAt(33, 3).attr, CurrentColors().menu_lit);  // first item lit
  EXPECT_EQ(CellAt(33, 4).attr, CurrentColors().menu_hot);  // Z
  EXPECT_EQ(CellAt(34, 4).attr, CurrentColors().menu_text);
}

// The main bar of the Main form: columns of each word's first letter.
constexpr int kMainWordColumns[] = {2, 11, 21, 32, 44, 57};

TEST(BarMenu, MainBarKeysEndTheMenuAsReported) {
  struct Case {
    const char* keys;
    int item;
    char letter;
    Key end;
  };
  // A hot letter reports kEnter as its end key. The vertical keys, Home and End close the bar on
  // the lit item without moving it, so the caller learns both the item and the key.
  const Case cases[] = {
      {"<Enter>", 1, 'A', Key::kEnter},
      {"<Right><Right><Enter>", 3, 'V', Key::kEnter},
      {"<Left><Enter>", 6, 'Q', Key::kEnter},
      {"<Right><Right><Right><Right><Right><Right><Enter>", 1, 'A', Key::kEnter},
      {"u", 4, 'U', Key::kEnter},
      {"c", 5, 'C', Key::kEnter},
      {"xz<Right>q", 6, 'Q', Key::kEnter},
      {"<Right><Down>", 2, 'R', Key::kDown},
      {"<Up>", 1, 'A', Key::kUp},
      {"<Right><PgDn>", 2, 'R', Key::kPgDn},
      {"<PgUp>", 1, 'A', Key::kPgUp},
      {"<Left><Home>", 6, 'Q', Key::kHome},
      {"<End>", 1, 'A', Key::kEnd},
      {"<Esc>", 0, ' ', Key::kEsc},
      {"<Right><Esc>", 0, ' ', Key::kEsc},
  };
  for (const Case& c : cases) {
    StartHeadlessScreen(c.keys);
    // The bar starts on the item last chosen, so without this a case would begin where the one
    // before it ended.
    SetBarMenuItem(1);
    PopLibMem("Main");
    std::string before = ScreenDump();
    // The row comes first here, then the first and last column, unlike CellAt and Menu, which take
    // the column first.
    MenuChoice got = BarMenu(1, 1, 61, Attr(kWhite, kMagenta));
    EXPECT_EQ(got.item, c.item) << "keys " << c.keys;
    EXPECT_EQ(got.letter, c.letter) << "keys " << c.keys;
    EXPECT_EQ(got.end_key, c.end) << "keys " << c.keys;
    EXPECT_EQ(ScreenDump(), before) << "keys " << c.keys;
  }
}

TEST(BarMenu, MainBarHasSixItemsLitInTurn) {
  StartHeadlessScreen("<Right><Right><Right><Right><Right><Right><Esc>");
  SetBarMenuItem(1);
  PopLibMem("Main");
  std::vector<int> lit;
  std::vector<uint8_t> lit_colour;
  BarMenu(1, 1, 61, Attr(kWhite, kMagenta), [&](int item) {
    lit.push_back(item);
    lit_colour.push_back(CellAt(kMainWordColumns[item - 1], 1).attr);
  });
  EXPECT_EQ(lit, (std::vector<int>{1, 2, 3, 4, 5, 6, 1}));
  for (uint8_t a : lit_colour) EXPECT_EQ(a, Attr(kWhite, kMagenta));
  EXPECT_EQ(CellAt(21, 1).attr, Attr(kRed, kLightGray));  // back to the form after the menu
}

TEST(BarMenu, ViewLogIsOneItemLitAcrossBothWords) {
  StartHeadlessScreen("<Right><Right><Esc>");
  SetBarMenuItem(1);
  PopLibMem("Main");
  std::string lit_cells;
  BarMenu(1, 1, 61, Attr(kWhite, kMagenta), [&](int item) {
    if (item != 3) return;
    // The 15 columns give one mark each. The single blank inside "View Log" does not split the
    // item, and the bar reaches one blank past the words on either side.
    for (int col = 18; col <= 32; ++col)
      lit_cells += CellAt(col, 1).attr == Attr(kWhite, kMagenta) ? '#' : '.';
  });
  EXPECT_EQ(lit_cells, "..##########...");  // columns 20 to 29: " View Log "
}

TEST(BarMenu, StartsOnTheLastChoiceAndPushMenuKeepsIt) {
  StartHeadlessScreen("<Right><Right><Enter>");
  SetBarMenuItem(1);
  PopLibMem("Main");
  BarMenu(1, 1, 61, Attr(kWhite, kMagenta));
  EXPECT_EQ(BarMenuItem(), 3);
  // Saves item 3 before the record bar sets its own; after PopMenu, Enter alone must choose V
  // again.
  PushMenu();
  PopLibMem("RecBar");
  AddKeys("<Enter>");
  SetBarMenuItem(1);
  EXPECT_EQ(BarMenu(2, 1, 60, Attr(kWhite, kBlue)).letter, 'S');
  PopMenu();
  AddKeys("<Enter>");
  PopLibMem("Main");
  EXPECT_EQ(BarMenu(1, 1, 61, Attr(kWhite, kMagenta)).letter, 'V');
}

TEST(BarMenu, RecordBarLettersAndAHotLetterInsideAWord) {
  struct Case {
    const char* keys;
    char letter;
  };
  for (const Case& c : {Case{"e", 'E'}, Case{"D", 'D'}, Case{"q", 'Q'}, Case{"<Left><Enter>", 'Q'},
                        Case{"i", 'I'}, Case{"c", 'C'}}) {
    StartHeadlessScreen(c.keys);
    SetBarMenuItem(1);
    PopLibMem("RecBar");
    EXPECT_EQ(BarMenu(2, 1, 60, Attr(kWhite, kBlue)).letter, c.letter) << "keys " << c.keys;
  }
  // A word whose hot letter is not its first: the odd colour marks it.
  StartHeadlessScreen("x");
  SetBarMenuItem(1);
  WriteAt(1, 3, " Open  Exit ", Attr(kBlack, kLightGray));
  // Column 9 is the x of "Exit", whose E stands in column 8. The menu finds words and hot letters
  // from the cells on the screen, so the letter returned is X and not E.
  PutCell(9, 3, 'x', Attr(kRed, kLightGray));
  MenuChoice got = BarMenu(3, 1, 12, Attr(kWhite, kBlue));
  EXPECT_EQ(got.item, 2);
  EXPECT_EQ(got.letter, 'X');
}

}  // namespace
