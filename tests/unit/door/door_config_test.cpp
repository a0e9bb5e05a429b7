#include "door/door_config.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/doorkit/door_kit.h"
#include "tests/unit/support/temp_dir.h"

namespace {

struct ConfigCase {
  const char* file;  // GTVD.CFG, lines ended by CR LF
  bool flip;
  char set;
  int number;
  int board;
  const char* path;
};

// Each case is a whole GTVD.CFG; what is not named keeps its default.
const ConfigCase kCases[] = {
    {"", false, ' ', 0, 1, ""},
    {"FLIPFLAG\r\n", true, ' ', 0, 1, ""},
    {"flipflag=NO\r\n", true, ' ', 0, 1, ""},  // the word alone turns it on
    {"SETFLAG=A1\r\n", false, 'A', 1, 1, ""},
    {"SetFlag=d8\r\n", false, 'D', 8, 1, ""},
    {"SETFLAG = A1\r\n", false, ' ', 0, 1, ""},  // value " A": set blank, no number
    {"SETFLAG=Cx\r\n", false, 'C', 0, 1, ""},
    {"BOARD=12\r\n", false, ' ', 0, 12, ""},
    {"BOARD=12 ; the sysop board\r\n", false, ' ', 0, 0, ""},  // three characters "12 "
    {"BOARD=12\t\r\n", false, ' ', 0, 0, ""},
    {"BOARD= 7\r\n", false, ' ', 0, 7, ""},
    {"BOARD=  7\r\n", false, ' ', 0, 7, ""},
    {"BOARD=300\r\n", false, ' ', 0, 44, ""},    // kept in one byte
    {"BOARD=1234\r\n", false, ' ', 0, 123, ""},  // only three characters count
    {"BOARD=x1\r\n", false, ' ', 0, 0, ""},
    {";BOARD=5\r\n", false, ' ', 0, 1, ""},            // a comment
    {" ;BOARD=5\r\n", false, ' ', 0, 5, ""},           // ";" not first: not a comment
    {"BOARD=5\r\nBOARD=9\r\n", false, ' ', 0, 9, ""},  // a later line wins
    {"MSGPATH=/bbs/msgbase/   \r\n", false, ' ', 0, 1, "/bbs/msgbase/"},
    {"MSGPATH=C:\\RA\\MSGBASE\\\r\n", false, ' ', 0, 1, "C:/RA/MSGBASE/"},
    // A Linux path longer than 79 characters is taken whole.
    {"MSGPATH=/srv/bbs/nodes/../ra/message-bases/hudson/main-board-of-the-grandtusk-bbs/with/a/"
     "long/linux/path/\r\n",
     false, ' ', 0, 1,
     "/srv/bbs/nodes/../ra/message-bases/hudson/main-board-of-the-grandtusk-bbs/with/a/long/linux/"
     "path/"},
    // A value is never read as another key: a message path holding "board".
    {"BOARD=3\r\nMSGPATH=/bbs/msgboard/\r\n", false, ' ', 0, 3, "/bbs/msgboard/"},
    {"FLIPFLAG\nSETFLAG=B2\nBOARD=4\nMSGPATH=mb/\n", true, 'B', 2, 4, "mb/"},  // LF line ends
    {"\r\n\r\nFLIPFLAG SETFLAG=C3\r\n", true, 'C', 3, 1, ""},  // two keys on one line
};

}  // namespace

TEST(DoorConfig, ParsingRules) {
  for (const ConfigCase& c : kCases) {
    TempDir dir;
    dir.Write("GTVD.CFG", std::string(c.file));
    doorkit::SetDoorDirectory(dir.path());
    ReadDoorConfig();
    const DoorConfig& got = Config();
    SCOPED_TRACE(std::string("GTVD.CFG: ") + c.file);
    EXPECT_EQ(got.flip_flag, c.flip);
    EXPECT_EQ(got.flag_set, c.set);
    EXPECT_EQ(got.flag_number, c.number);
    EXPECT_EQ(got.board, c.board);
    EXPECT_EQ(got.message_path, c.path);
  }
}

TEST(DoorConfig, FileNameIsFoundWithoutRegardToCase) {
  TempDir dir;
  dir.Write("gtvd.cfg", "BOARD=8\r\n");
  doorkit::SetDoorDirectory(dir.path());
  ReadDoorConfig();
  EXPECT_EQ(Config().board, 8);
}

// A line of the file is read as 255 characters, but MSGPATH's value is the
// whole rest of its line, however long a Linux path is.
TEST(DoorConfig, AMessagePathLongerThanALineIsTakenWhole) {
  const std::string deep = "/srv/" + std::string(300, 'd') + "/msgbase/";
  const std::string past_the_line = std::string(260, ' ') + "FLIPFLAG";
  TempDir dir;
  dir.Write("GTVD.CFG", "MSGPATH=" + deep + "\r\n" + past_the_line + "\r\nBOARD=2\r\n");
  doorkit::SetDoorDirectory(dir.path());
  ReadDoorConfig();
  EXPECT_EQ(Config().message_path, deep);
  EXPECT_FALSE(Config().flip_flag) << "a key past the 255th character is not read";
  EXPECT_EQ(Config().board, 2);
}
