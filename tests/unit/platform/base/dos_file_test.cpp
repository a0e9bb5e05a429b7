/*
 * Checks the DOS-style file layer against real files in a temporary directory: lookup without
 * regard to case, the DOS error numbers given for failures, positional reads and the text helpers.
 * Open, Seek and ReadExact answer 0 for success and an error number otherwise, whereas ReadAt
 * answers a byte count or a negated error number. The last two tests cover the program's directory
 * and the clock's texts.
 */
#include "platform/base/dos_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/clock.h"
#include "platform/base/io_error.h"
#include "platform/base/program_dir.h"
#include "platform/base/text_file.h"
#include "tests/unit/support/file_size_limit.h"
#include "tests/unit/support/temp_dir.h"

TEST(DosFile, NamesAreFoundWithoutRegardToCase) {
  TempDir dir;
  dir.Write("PNAME.IND", "x");
  dir.Write("EXITINFO.BBS", "y");
  EXPECT_EQ(dos::ResolvePath(dir / "pname.ind"), dir / "PNAME.IND");
  EXPECT_EQ(dos::ResolvePath(dir / "ExitInfo.BBS"), dir / "EXITINFO.BBS");
  EXPECT_EQ(dos::ResolvePath(dir / "Exitinfo.110"), dir / "EXITINFO.110");  // new files: upper case
  EXPECT_TRUE(dos::Exists(dir / "exitinfo.bbs"));
  EXPECT_EQ(dos::FileSize(dir / "Pname.Ind"), 1);
}

TEST(DosFile, ErrorNumbers) {
  TempDir dir;
  dos::File file;
  EXPECT_EQ(file.Open(dir / "MISSING.DAT", dos::OpenMode::kRead), dos::kFileNotFound);
  // A missing directory on the way gives the same number as a missing file. An ordinary file used
  // as a directory, as with PLAIN/FILE.DAT below, gives path not found instead.
  EXPECT_EQ(file.Open(dir / "NODIR/FILE.DAT", dos::OpenMode::kRead), dos::kFileNotFound);
  dir.Write("PLAIN", "x");
  EXPECT_EQ(file.Open(dir / "PLAIN/FILE.DAT", dos::OpenMode::kRead), dos::kPathNotFound);
  std::filesystem::create_directory(dir / "SUB");
  EXPECT_EQ(file.Open(dir / "SUB", dos::OpenMode::kRead), dos::kAccessDenied);
  // The failed opens above must leave the object closed, so Close has nothing to close and says
  // so.
  EXPECT_EQ(file.Close(), dos::kFileNotOpen);

  // A device where a file is expected is refused like a directory.
  EXPECT_EQ(file.Open("/dev/full", dos::OpenMode::kReadWrite), dos::kAccessDenied);
  ASSERT_EQ(file.Open(dir / "PLAIN", dos::OpenMode::kReadWrite), 0);
  {
    // The limit makes the write fail as a full disk would, and its own block ends it before the
    // file is used again.
    FileSizeLimit full(1);
    EXPECT_EQ(file.WriteAll("abc", 3), dos::kDiskWriteError);
  }

  ASSERT_EQ(file.Open(dir / "PLAIN", dos::OpenMode::kRead), 0);
  char buffer[4];
  // PLAIN began with one byte and was offered at most three more bytes from its start, so four can
  // never be there. A short read counts as an error here, unlike in ReadAt.
  EXPECT_EQ(file.ReadExact(buffer, 4), dos::kDiskReadError);
  EXPECT_EQ(dos::ErrorFromErrno(EMFILE), 4);
  EXPECT_EQ(dos::ErrorFromErrno(EROFS), 5);
  EXPECT_EQ(dos::ErrorFromErrno(EBADF), 6);
}

// A positional read leaves the position where it was and comes back short
// only at the end of the file.
TEST(DosFile, ReadAtKeepsThePositionAndStopsAtTheEnd) {
  TempDir dir;
  dir.Write("DATA", "0123456789");
  dos::File file;
  ASSERT_EQ(file.Open(dir / "DATA", dos::OpenMode::kRead), 0);
  ASSERT_EQ(file.Seek(2), 0);
  struct Case {
    size_t count;
    long long offset;
    long long got;
    std::string bytes;
  } cases[] = {{4, 0, 4, "0123"}, {4, 8, 2, "89"}, {4, 10, 0, ""}, {0, 3, 0, ""}};
  for (const Case& c : cases) {
    std::string buffer(c.count, '\0');
    EXPECT_EQ(file.ReadAt(buffer.data(), c.count, c.offset), c.got) << c.offset;
    // A negative result would turn into a huge count in the cast and compare the whole buffer, so
    // it is clamped to an empty text.
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(std::max(0LL, c.got))), c.bytes) << c.offset;
  }
  char next = 0;
  EXPECT_EQ(file.ReadExact(&next, 1), 0);
  EXPECT_EQ(next, '2');  // still where Seek put it
  dos::File closed;
  char unused;
  // The error number is negated so that it cannot be taken for a count of bytes read.
  EXPECT_EQ(closed.ReadAt(&unused, 1, 0), -dos::kFileNotOpen);
}

TEST(TextFile, LogSafeEscapesControlsAndOnRequestHighBytes) {
  struct Case {
    std::string text;
    dos::HighBytes high;
    std::string safe;
  } cases[] = {
      {"a\r\nb\x1a", dos::HighBytes::kKept, "a^M^Jb^Z"},
      {"\x1b[2J\x7f", dos::HighBytes::kKept, "^[[2J^?"},
      {"\x84\xc3\xa4", dos::HighBytes::kKept, "\x84\xc3\xa4"},
      {"x\x9b\x1b", dos::HighBytes::kAsHex, "x\\x9B^["},
  };
  // The caret form is the control byte with bit 0x40 flipped: 0x0D becomes ^M and 0x7F becomes ^?.
  for (const Case& c : cases) EXPECT_EQ(dos::LogSafe(c.text, c.high), c.safe) << c.safe;
}

TEST(TextFile, WritesCrLfAndReadsBothLineEnds) {
  TempDir dir;
  bool created = false;
  ASSERT_EQ(dos::AppendText(dir / "LOG.TXT", dos::CrLfLines({"one"}), "head\r\n",
                            dos::Access::kPublic, &created),
            0);
  EXPECT_TRUE(created);
  // The text goes in as given, so its bare line feed stays. The head is not repeated, because
  // log.txt resolves to the existing LOG.TXT.
  ASSERT_EQ(
      dos::AppendText(dir / "log.txt", "two\nthree", "head\r\n", dos::Access::kPublic, &created),
      0);
  EXPECT_FALSE(created);
  EXPECT_EQ(dir.Read("LOG.TXT"), "head\r\none\r\ntwo\nthree");
  std::vector<std::string> lines;
  ASSERT_EQ(dos::ReadAllLines(dir / "LOG.TXT", lines), 0);
  // The last line has no line end and still counts.
  EXPECT_EQ(lines, (std::vector<std::string>{"head", "one", "two", "three"}));
}

TEST(ProgramDirectory, ComesFromGtvHomeOrTheExecutable) {
  setenv("GTV_HOME", "/srv/bbs/gtv", 1);
  EXPECT_EQ(ProgramDirectory(), "/srv/bbs/gtv/");
  unsetenv("GTV_HOME");
  std::string dir = ProgramDirectory();
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(dir + "unit_tests"));
}

TEST(Clock, Texts) {
  // The fields differ from one another so that a swapped pair shows in the texts.
  LocalTime t{2003, 6, 5, 4, 3, 2, 7};
  EXPECT_EQ(DateMmDdYy(t), "06-05-03");
  EXPECT_EQ(TimeHhMmSs(t), "04:03:02");
  EXPECT_EQ(TimeHhMmSsHh(t), "04:03:02.07");
}
