/*
 * Checks the texts that turn numeric error and exit codes into words for the log and the screen,
 * and the four-digit hex form. Plain calls with fixed numbers are used, with no state between
 * them.
 */
#include "door/termination_texts.h"

#include <gtest/gtest.h>

namespace {

// The prefix changes at 1, 100, 150, 200 and 250, and the cases sit on both sides of these edges.
// A number without a description keeps the prefix of its range and shows itself, so 149 gives "I/O
// ERROR : 149".
TEST(FaultText, PrefixByRangeAndDescriptionByNumber) {
  struct Case {
    int number;
    const char* text;
  };
  const Case cases[] = {
      {0, "UNKNOWN ERROR : 0"},
      {1, "DOS ERROR : 1"},
      {2, "DOS ERROR : File not found"},
      {21, "DOS ERROR : Incorrect version of RemoteAccess"},
      {99, "DOS ERROR : 99"},
      {100, "I/O ERROR : Disk read error, read past eof on Typed File"},
      {101, "I/O ERROR : Disk write error"},
      {149, "I/O ERROR : 149"},
      {150, "CRITICAL ERROR : Disk is write-protected"},
      {162, "CRITICAL ERROR : Hardware failure"},
      {199, "CRITICAL ERROR : 199"},
      {200, "FATAL ERROR : Division by zero"},
      {203, "FATAL ERROR : Heap overflow (Not enough memory to run)"},
      {207, "FATAL ERROR : Bad floating point operation"},
      {216, "FATAL ERROR : 216"},
      {249, "FATAL ERROR : 249"},
      {250, "UNKNOWN ERROR : 250"},
      {-1, "UNKNOWN ERROR : -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(FaultText(c.number), c.text) << "error " << c.number;
}

TEST(ReasonTexts, LogTextFallsBackToTheDecimalCode) {
  EXPECT_EQ(ReasonLogText(1), "Carrier Lost");
  EXPECT_EQ(ReasonLogText(8), "Forced Exit via RAXIT Semaphore");
  EXPECT_EQ(ReasonLogText(21), "Need RA 2.xx version for this Door");
  EXPECT_EQ(ReasonLogText(42), "42");
  // 257 is 101h, whose low byte is 1, yet it must not be logged as "Carrier Lost".
  EXPECT_EQ(ReasonLogText(257), "257");  // the log keeps the whole code
}

TEST(ReasonTexts, ScreenLinesUseTheLowEightBits) {
  EXPECT_EQ(ReasonScreenLines(257), ReasonScreenLines(1));
  EXPECT_EQ(ReasonScreenLines(1),
            (std::vector<std::string>{"Carrier lost", "Who cut the damn wire!?"}));
  // Unlike the log, the screen has no decimal fallback: a code without lines gives an empty list.
  EXPECT_TRUE(ReasonScreenLines(9).empty());
  EXPECT_TRUE(ReasonScreenLines(42).empty());
}

TEST(Hex4, FourUpperCaseDigitsWithLeadingZeros) {
  EXPECT_EQ(Hex4(0), "0000");
  EXPECT_EQ(Hex4(0x1C2), "01C2");
  EXPECT_EQ(Hex4(0xA3F), "0A3F");
  EXPECT_EQ(Hex4(0xFFFF), "FFFF");
}

}  // namespace
