// The one error handler: loud ends the program with the code, quiet keeps
// the last error, the scope objects bring the mode back on every way out.
#include "platform/base/error_handler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Quiet for the rest of the function, left by an early return.
bool QuietUntilEarlyReturn(bool leave_early) {
  errors::QuietErrors quiet;
  errors::ReportError(212, "kept");
  if (leave_early) return false;
  return true;
}

}  // namespace

TEST(ErrorHandler, LoudEndsTheProgramWithTheCodeQuietKeepsTheLast) {
  errors::SetErrorDisplay(nullptr);  // the plain display, whatever ran before
  EXPECT_EXIT(
      {
        errors::LoudErrors loud;
        errors::ReportError(210, "X.DBF is not a dBASE database. [USE/OpenDBF]");
      },
      ::testing::ExitedWithCode(210),
      "Not a dBASE data file\r\nX.DBF is not a dBASE database. \\[USE/OpenDBF\\]\r\nError # 210\r\n"
      "Program halted.\r\nPress any key to continue.");
  {
    errors::QuietErrors quiet;
    errors::ReportError(212, "first");
    errors::ReportError(216, "second");
    EXPECT_EQ(errors::LastError(), 216);
    EXPECT_EQ(errors::LastErrorMessage(), "second");
    errors::ClearLastError();
    EXPECT_EQ(errors::LastError(), 0);
  }

  // The screen layer takes over the display; the lines stay the same.
  std::vector<std::string> lines = errors::FormatErrorLines(
      {216, errors::ErrorCodeText(216),
       "Database record/buffer size mismatch: G [USE]\n\rRecord Size=99, Buffer Size=98"});
  EXPECT_EQ(lines, (std::vector<std::string>{"Invalid size",
                                             "Database record/buffer size mismatch: G [USE]",
                                             "Record Size=99, Buffer Size=98", "Error # 216",
                                             "Program halted.", "Press any key to continue."}));
  EXPECT_EXIT(
      {
        errors::SetErrorDisplay([](const errors::ErrorReport& r) {
          std::fprintf(stderr, "box:%d:%s:%s", r.code, r.code_text.c_str(), r.message.c_str());
        });
        errors::ReportError(2, "Failure to open G.DBF [USE/OpenDbf]");
      },
      ::testing::ExitedWithCode(2), "box:2:File not found:Failure to open G.DBF \\[USE/OpenDbf\\]");
  // The one line for standard error once the screen is gone.
  EXPECT_EQ(errors::ErrorSummaryLine(
                {5, errors::ErrorCodeText(5), "Cannot erase /b/GTVDUSE.LOG\r\nsecond [EraseLog]"}),
            "File access denied: Cannot erase /b/GTVDUSE.LOG second [EraseLog] (error 5)");
  struct Text {
    int code;
    const char* text;
  } texts[] = {{100, "Disk read error"},
               {101, "Disk write error (probable cause: Disk Full)."},
               {211, "Invalid database field type encountered"},
               {213, "End of file found unexpectedly"},
               {219, "Cannot duplicate file handle"},
               {222, "Corrupted index file"},
               {229, "dBASE IV memo files not supported"},
               {254, "Topaz internal error"},
               {5, "File access denied"}};
  for (const Text& t : texts) EXPECT_EQ(errors::ErrorCodeText(t.code), t.text) << t.code;
}

// A quiet stretch that returns early must not leave the program quiet: the
// next failure outside it still ends the program.
TEST(ErrorHandler, TheModeComesBackOnEveryWayOutOfAScope) {
  errors::SetErrorDisplay(nullptr);
  for (bool leave_early : {false, true}) {
    EXPECT_EXIT(
        {
          QuietUntilEarlyReturn(leave_early);
          errors::ReportError(215, "after the quiet stretch");
        },
        ::testing::ExitedWithCode(215), "after the quiet stretch")
        << (leave_early ? "left early" : "ran to its end");
  }
  // Loud inside quiet is loud; once it ends, quiet again.
  EXPECT_EXIT(
      {
        errors::QuietErrors quiet;
        { errors::LoudErrors loud; }
        errors::ReportError(212, "quiet again");
        errors::LoudErrors loud;
        errors::ReportError(216, "loud inside quiet");
      },
      ::testing::ExitedWithCode(216), "loud inside quiet");
  // An exception out of a quiet stretch brings the mode back too.
  EXPECT_EXIT(
      {
        try {
          errors::QuietErrors quiet;
          throw 1;
        } catch (int) {}
        errors::ReportError(213, "after the exception");
      },
      ::testing::ExitedWithCode(213), "after the exception");
}
