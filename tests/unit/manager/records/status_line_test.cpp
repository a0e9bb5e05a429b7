// The record screen's status line: the table's path shortened so that the
// last-update date always fits on the row.
#include <gtest/gtest.h>

#include <string>

#include "manager/records/status_line.h"

namespace {

TEST(StatusLine, PathShortenedToTheRoomLeft) {
  struct Case {
    const char* path;
    int width;
    const char* shown;
  };
  const Case cases[] = {
      {"/bbs/GTV.DBF", 12, "/bbs/GTV.DBF"},                // fits whole
      {"/home/sysop/gtv/GTV.DBF", 11, ".../GTV.DBF"},      // last directories that fit
      {"/home/sysop/gtv/GTV.DBF", 15, ".../gtv/GTV.DBF"},  //
      {"/home/sysop/gtv/GTV.DBF", 10, "GTV.DBF"},          // then the file name
      {"/home/sysop/gtv/GTV.DBF", 5, "V.DBF"},             // or its end
      {"/home/sysop/gtv/GTV.DBF", 0, ""},                  //
      {"/a/very-long-directory-name/GTV.DBF", 20, ".../GTV.DBF"},
  };
  for (const Case& c : cases) {
    std::string shown = ShortenedPath(c.path, c.width);
    EXPECT_EQ(shown, c.shown) << c.path << " in " << c.width;
    EXPECT_LE(static_cast<int>(shown.size()), std::max(c.width, 0));
  }
}

}  // namespace
