/*
 * Checks the usage log by writing through WriteUsageLog and reading GTVDUSE.LOG back. Each test
 * points the door directory at a fresh temporary one before its first write, so the file starts
 * out absent and its header is part of the result. Where whole lines are compared the clock is
 * fixed first and released afterwards.
 */
#include "door/usage_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/doorkit/door_kit.h"
#include "tests/unit/support/temp_dir.h"

namespace {

// Splits at CR LF pairs only, so a lone CR or LF stays visible inside its line. A tail without CR
// LF is marked instead of passing as a whole line, and a final CR LF adds no empty entry.
std::vector<std::string> CrLfSplit(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

}  // namespace

TEST(UsageLog, LineFormsAndHeaderOnCreation) {
  TempDir dir;
  doorkit::SetDoorDirectory(dir.path());
  LocalTime t{1994, 6, 15, 14, 3, 22, 0};
  SetClockForTesting(&t);
  WriteUsageLog(kStartLine, "John Doe Entered the Bank, <Node 01>");
  WriteUsageLog(kEvent, "User declined making a deposit!");
  // The end of a visit writes just an empty line and drops its text; the unknown kind 7 after it
  // leaves no trace at all.
  WriteUsageLog(kEndOfVisit, "ignored text");
  WriteUsageLog(7, "nothing for an unknown kind");
  // The clock was given a pointer to the local t, so it is released before t goes out of scope.
  SetClockForTesting(nullptr);
  EXPECT_EQ(dir.Read("GTVDUSE.LOG"),
            "GTVDUSE.LOG created: 06-15-94 at 14:03:22 by GTVD 1.01\r\n" + std::string(66, '-') +
                "\r\n\r\n"
                "06-15-94 - 14:03:22 -> John Doe Entered the Bank, <Node 01>\r\n"
                "         - 14:03:22 -> User declined making a deposit!\r\n"
                "\r\n");
}

TEST(UsageLog, ErasedDuringAVisitIsCreatedAgainWithANewHeader) {
  TempDir dir;
  doorkit::SetDoorDirectory(dir.path());
  WriteUsageLog(kEvent, "one");
  std::filesystem::remove(dir / "GTVDUSE.LOG");
  WriteUsageLog(kEvent, "two");
  std::vector<std::string> lines = CrLfSplit(dir.Read("GTVDUSE.LOG"));
  // Three header lines (creation, dashes, blank) and the second event; "one" went with the erased
  // file. The real clock runs here, so only the start and end of lines are compared.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("GTVDUSE.LOG created: ", 0), 0u);
  EXPECT_TRUE(lines[3].ends_with(" -> two"));
}

// Two nodes logging at once: every line stays whole and the file has one header.
TEST(UsageLog, TwoNodesAtOnceNeverMixALine) {
  TempDir dir;
  doorkit::SetDoorDirectory(dir.path());
  constexpr int kLines = 300;
  std::vector<pid_t> children;
  for (int node = 1; node <= 2; ++node) {
    pid_t pid = fork();
    if (pid == 0) {
      std::string text =
          "node " + std::to_string(node) + " " + std::string(150, static_cast<char>('a' + node));
      for (int i = 0; i < kLines; ++i) WriteUsageLog(kEvent, text);
      // _exit ends the child at once, so it neither goes on into the parent's checks nor runs the
      // destructor of the shared directory object.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> lines = CrLfSplit(dir.Read("GTVDUSE.LOG"));
  // One header of 3 lines and 2 x 300 events make 603; a second header or a lost line changes the
  // count.
  ASSERT_EQ(lines.size(), 3u + 2 * kLines);
  std::regex event(R"(         - \d\d:\d\d:\d\d -> node ([12]) (b{150}|c{150}))");
  int counts[3] = {0, 0, 0};
  for (size_t i = 3; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, event)) << lines[i];
    int node = m[1].str()[0] - '0';
    // Node 1 writes 150 times 'b' and node 2 'c', so a number paired with the other node's letter
    // shows a mixed line.
    EXPECT_EQ(m[2].str()[0], 'a' + node);
    ++counts[node];
  }
  EXPECT_EQ(counts[1], kLines);
  EXPECT_EQ(counts[2], kLines);
}

TEST(UsageLog, ControlCharactersFromOutsideAreShownNotWritten) {
  struct Case {
    std::string text, logged;
  };
  // Control characters appear as a caret and the character with bit 40h flipped: CR (0Dh) becomes
  // ^M, 7Fh becomes ^?. The explicit length 6 keeps the NUL inside the third text.
  const std::vector<Case> cases = {
      {"Jo\rhn\nDoe", "Jo^Mhn^JDoe"},
      {"Ev\x1a"
       "il\x1b[2J",
       "Ev^Zil^[[2J"},
      {std::string("N\0ul\x7f\x07", 6), "N^@ul^?^G"},
      {"Ren\x82 \x9a\xff", "Ren\x82 \x9a\xff"},  // code page 437 letters stay
  };
  for (const Case& c : cases) {
    TempDir dir;
    doorkit::SetDoorDirectory(dir.path());
    LocalTime t{1994, 6, 15, 14, 3, 22, 0};
    SetClockForTesting(&t);
    WriteUsageLog(kStartLine, c.text + " Entered the Bank, <Node 01>");
    WriteUsageLog(kEvent, "User changed name => " + c.text);
    SetClockForTesting(nullptr);
    std::vector<std::string> lines = CrLfSplit(dir.Read("GTVDUSE.LOG"));
    ASSERT_EQ(lines.size(), 5u) << c.logged;
    EXPECT_EQ(lines[3], "06-15-94 - 14:03:22 -> " + c.logged + " Entered the Bank, <Node 01>");
    EXPECT_EQ(lines[4], "         - 14:03:22 -> User changed name => " + c.logged);
  }
}
