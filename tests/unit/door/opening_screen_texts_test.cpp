/*
 * Checks three fixed opening screens, each fetched from its own list and tested on its own. The
 * plain box is compared byte for byte with a picture in the source, once that is converted from
 * UTF-8 to code page 437. The ANSI drawing is checked for piece length and for the cursor
 * hand-over from piece to piece, the RIP screen for its line prefix, trailing blanks and last
 * line.
 */
#include "door/opening_screen_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/cp437.h"

namespace {

// The plain screen as the sysop's manual shows it.
const char* const kPlainPicture[] = {
    "     ┌──────────────────────────────────────────────────────────────────┐",
    "     │                 Grandtusk Password Bank Inc.                     │",
    "     │                                                                  │",
    "     │   Grandtusk refers to the Elephant, an animal reported to        │",
    "     │   \"never\" forget anything. Well, we're just human, and we \"do\"   │",
    "     │   forget.... things like our password.                           │",
    "     │                                                                  │",
    "     │   RemoteAccess stores the password as a CRC value, so it is NOT  │",
    "     │   visible to the Sysop. If you give it here, it will be added to │",
    "     │   a database that ONLY the Sysop can access. You also have the   │",
    "     │   option to NOT store the password. The choice is yours.         │",
    "     │   To NOT store the info, simply answer (N)o below.               │",
    "     │   All information is stored in Encrypted format, for your        │",
    "     │   security protection.                                           │",
    "     │   You will be asked for the password, and your mothers maiden    │",
    "     │   name, to help verify you in the future, and your voice number. │",
    "     └──────────────────────────────────────────────────────────────────┘",
};

TEST(PlainScreen, SeventeenLinesOfSeventyThreeCp437CharactersWithoutEscapes) {
  const std::vector<std::string>& lines = PlainScreenLines();
  // The picture is indexed by the same i below, so a longer list must stop here before it reads
  // past the array.
  ASSERT_EQ(lines.size(), std::size(kPlainPicture));
  for (size_t i = 0; i < lines.size(); ++i) {
    // Five blanks and a box 68 wide make 73. The count holds in code page 437, one byte per
    // character, while a box character takes three bytes in UTF-8.
    EXPECT_EQ(lines[i].size(), 73u) << "line " << i + 1;
    EXPECT_EQ(lines[i], cp437::FromUtf8(kPlainPicture[i])) << "line " << i + 1;
    for (char c : lines[i]) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "line " << i + 1;
  }
  // The upper left and lower right corners are given as raw bytes, so they are checked without the
  // converter.
  EXPECT_EQ(lines[0][5], '\xDA');
  EXPECT_EQ(lines[16][72], '\xD9');
}

// Only the 77-character budget and the save/restore framing are checked
// here; where the drawing lands is checked on a terminal emulator by the
// end-to-end tests.
TEST(AnsiScreen, PiecesFitAndFrameTheCursor) {
  const std::vector<std::string>& pieces = AnsiScreenPieces();
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces.front().rfind("\x1b[?7h\x1b[40m\x1b[2;6H", 0), 0u);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    EXPECT_LE(piece.size(), kMaxAnsiPiece) << "piece " << i;
    EXPECT_EQ(piece.find_first_of("\r\n"), std::string::npos) << "piece " << i;
    bool last = i + 1 == pieces.size();
    // The first piece places the cursor itself. Each later one must begin by restoring the
    // position (ESC[u) that the piece before saved with ESC[s as its last act, so the drawing goes
    // on where it stopped.
    if (i > 0) {
      EXPECT_EQ(piece.rfind("\x1b[u", 0), 0u) << "piece " << i;
    }
    std::string ending = last ? "\x1b[40m\x1b[0m" : "\x1b[40m\x1b[s";
    // A piece shorter than the ending would make the unsigned subtraction below wrap and substr
    // throw.
    ASSERT_GE(piece.size(), ending.size());
    EXPECT_EQ(piece.substr(piece.size() - ending.size()), ending) << "piece " << i;
  }
}

TEST(RipScreen, TwentyThreeLinesWithTheirTrailingBlanks) {
  const std::vector<std::string>& lines = RipScreenLines();
  ASSERT_EQ(lines.size(), 23u);
  for (size_t i = 0; i < lines.size(); ++i) {
    bool trailing_blank = i + 1 == 5 || i + 1 == 6 || i + 1 == 9 || i + 1 == 12 || i + 1 == 14 ||
                          i + 1 == 16 || i + 1 == 19;
    EXPECT_EQ(lines[i].rfind("!|", 0), 0u) << "line " << i + 1;
    EXPECT_EQ(lines[i].back() == ' ', trailing_blank) << "line " << i + 1;
  }
  EXPECT_EQ(lines.back(), "!|@4664Serving the Public since 1994|w000X271310|#|#|#");
}

}  // namespace
