// The file layer in a directory others of the BBS's group can write: the
// upper-case spelling wins, links and FIFOs planted at a file's name are
// refused, temporaries are never written through a link, new files are
// never writable by others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/dos_file.h"
#include "platform/base/file_replacement.h"
#include "platform/base/io_error.h"
#include "platform/base/text_file.h"
#include "tests/unit/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A link as another member of the group plants it (only root can).
bool PlantForeignLink(const std::string& target, const std::string& link) {
  fs::create_symlink(target, link);
  return lchown(link.c_str(), kOtherUser, kOtherUser) == 0;
}

}  // namespace

TEST(SharedDirectory, TheUpperCaseSpellingWinsOverAStaleCopy) {
  TempDir dir;
  dir.Write("Exitinfo.bbs", std::string(1493, 's'));
  dir.Write("EXITINFO.BBS", std::string(2363, 'r'));
  for (const char* asked : {"ExitInfo.BBS", "Exitinfo.bbs", "exitinfo.bbs"}) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(dos::ResolvePath(dir / asked), dir / "EXITINFO.BBS");
    EXPECT_EQ(dos::FileSize(dir / asked), 2363);
  }
  dir.Write("pname.ind", "i");  // alone, a lower-case copy is found as it is
  EXPECT_EQ(dos::ResolvePath(dir / "PNAME.IND"), dir / "pname.ind");
}

TEST(SharedDirectory, WhatIsNotAnOrdinaryFileIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "GTVD.CFG").c_str(), 0660), 0);
  fs::create_directory(dir / "UPW.DAT");
  for (const char* name : {"GTVD.CFG", "UPW.DAT"}) {
    SCOPED_TRACE(name);
    dos::File file;
    EXPECT_EQ(file.Open(dir / name, dos::OpenMode::kRead), dos::kAccessDenied);
    EXPECT_EQ(file.Open(dir / name, dos::OpenMode::kReadWrite), dos::kAccessDenied);
    EXPECT_EQ(dos::AppendText(dir / name, "line\r\n"), dos::kAccessDenied);
    std::vector<std::string> lines;
    EXPECT_EQ(dos::ReadAllLines(dir / name, lines), dos::kAccessDenied);
  }
  dos::File device;
  EXPECT_EQ(device.Open("/dev/zero", dos::OpenMode::kRead), dos::kAccessDenied);
}

TEST(SharedDirectory, OnlyALinkOfTheProgramsOwnUserIsFollowed) {
  TempDir dir, outside;
  outside.Write("victim", "untouched");
  fs::create_symlink(outside / "victim", dir / "OWN.LOG");
  EXPECT_EQ(dos::AppendText(dir / "OWN.LOG", "+"), 0);
  EXPECT_EQ(outside.Read("victim"), "untouched+");
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link takes root";
  fs::permissions(outside / "victim", fs::perms(0666));

  ASSERT_TRUE(PlantForeignLink(outside / "victim", dir / "GTVDUSE.LOG"));
  ASSERT_TRUE(PlantForeignLink(outside / "victim", dir / "GTV.DBF"));
  dos::File file;
  EXPECT_EQ(file.Open(dir / "gtv.dbf", dos::OpenMode::kReadWrite), dos::kAccessDenied);
  EXPECT_EQ(dos::AppendText(dir / "GTVDUSE.LOG", "forged"), dos::kAccessDenied);
  dos::MakePrivate(dir / "GTV.DBF");
  EXPECT_EQ(outside.Read("victim"), "untouched+");
  EXPECT_EQ(ModeOf(outside / "victim") & 0777, 0666u);
}

// Whatever was left at the temporary's name (a stale file, a link, even one
// of the program's own user) is taken away, never written through.
TEST(SharedDirectory, ATemporaryIsNeverWrittenThroughALink) {
  TempDir dir, outside;
  outside.Write("victim", "untouched");
  dir.Write("gtv.dbf", "old table");
  fs::create_symlink(outside / "victim", dir / "GTV.$DB");
  ASSERT_EQ(
      dos::ReplaceFile(dir / "GTV.DBF", dir / "gtv.$db", "new table", 9, dos::Access::kPrivate), 0);
  EXPECT_EQ(outside.Read("victim"), "untouched");
  EXPECT_EQ(dir.Read("gtv.dbf"), "new table");  // replaced under its existing name
  EXPECT_FALSE(fs::is_symlink(dir / "gtv.dbf"));
  EXPECT_FALSE(fs::exists(dir / "GTV.DBF"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "GTV.$DB")));
}

TEST(SharedDirectory, NewFilesAreNeverWritableByOthersEvenUnderUmask000) {
  TempDir dir;
  mode_t saved = umask(0);
  EXPECT_EQ(dos::AppendText(dir / "GTVDUSE.LOG", "line\r\n"), 0);
  EXPECT_EQ(dos::AppendText(dir / "DEBUG01.JPD", "line\r\n", "", dos::Access::kPrivate), 0);
  EXPECT_EQ(dos::ReplaceFile(dir / "GTV.CFG", dir / "GTV.CFG.TMP", "x", 1, dos::Access::kPrivate),
            0);
  umask(saved);
  EXPECT_EQ(ModeOf(dir / "GTVDUSE.LOG"), 0664u);
  EXPECT_EQ(ModeOf(dir / "DEBUG01.JPD"), 0660u);
  EXPECT_EQ(ModeOf(dir / "GTV.CFG"), 0660u);

  // A log the program's own user left writable by others loses that.
  dir.Write("OLD.LOG", "a");
  fs::permissions(dir / "OLD.LOG", fs::perms(0666));
  EXPECT_EQ(dos::AppendText(dir / "OLD.LOG", "b"), 0);
  EXPECT_EQ(ModeOf(dir / "OLD.LOG"), 0664u);
}
