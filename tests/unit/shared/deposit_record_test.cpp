/*
 * Checks the 96-byte deposit record and the file that holds such records, on real files in a
 * temporary directory. The first tests compare stored bytes with a hand-laid table and read them
 * back through the build and read functions. The later ones append records, then open the file and
 * read it whole or in blocks, with torn tails, zeroed records and a held lock along the way. The
 * last lets several processes append to one file and counts what arrived.
 */
#include "shared/deposit_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "platform/base/clock.h"
#include "shared/deposit_file.h"
#include "tests/unit/support/temp_dir.h"

namespace {

constexpr uint8_t kKey = 0x5A;  // the built-in scrambling key

// Expected bytes of one short string, laid out by hand from the record table.
enum class Kept { kPlain, kScrambled, kScrambledAsTyped };

// Lays down a length byte at off and the characters after it; the rest of the field keeps the
// zeros rec was filled with. Scrambling adds the key modulo 256, so 'J' (0x4A) becomes 0xA4. A "_"
// becomes 0x7A under kScrambled, being turned into a blank first, but 0xB9 under
// kScrambledAsTyped.
void Expect(std::vector<uint8_t>& rec, size_t off, const std::string& plain, Kept kept) {
  const bool scrambled = kept != Kept::kPlain;
  rec[off] = static_cast<uint8_t>(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(plain[i]);
    if (kept == Kept::kScrambled && c == '_') c = ' ';
    rec[off + 1 + i] = scrambled ? static_cast<uint8_t>(c + kKey) : c;
  }
}

}  // namespace

TEST(DepositRecord, AppendDepositWritesTheDocumentedBytes) {
  TempDir dir;
  LocalTime day{1994, 6, 15, 14, 3, 22, 0};
  SetClockForTesting(&day);
  AppendResult result =
      AppendDeposit(dir.path(), "John Smith   ", "555-123-4567", "JONES_X", "MY_PASS");
  // Reset before the ASSERT, which leaves the test on failure and would otherwise keep the fixed
  // clock set for later tests.
  SetClockForTesting(nullptr);
  ASSERT_EQ(result.outcome, AppendOutcome::kStored);

  std::vector<uint8_t> expected(96, 0);
  Expect(expected, 0, "John Smith", Kept::kScrambled);  // trailing blanks dropped
  Expect(expected, 36, "555-123-4567", Kept::kScrambled);
  Expect(expected, 55, "JONES_X", Kept::kScrambled);         // "_" stored as a scrambled blank
  Expect(expected, 71, "MY_PASS", Kept::kScrambledAsTyped);  // the password keeps its "_"
  // The date ends the record exactly: 87 + 1 length byte + 8 characters = 96.
  Expect(expected, 87, "06-15-94", Kept::kPlain);            // the date is never scrambled

  std::string file = dir.Read("UPW.DAT");
  ASSERT_EQ(file.size(), 96u);
  for (size_t i = 0; i < 96; ++i) {
    // The cast matters where char is signed: a scrambled byte such as 0xA4 would otherwise compare
    // as a negative number.
    EXPECT_EQ(static_cast<uint8_t>(file[i]), expected[i]) << "offset " << i;
  }
  struct stat st;
  ASSERT_EQ(stat((dir / "UPW.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u) << "others must have no access";
}

TEST(DepositRecord, ReadBackGivesBlankForUnderscoreAndAnyByteSurvives) {
  // The explicit length 3 is needed because the first byte is NUL, which would end a plain C
  // string. The password set below becomes 0xA6, 0xB3, 0xC0; adding 0x5A wraps these to 0, 13 and
  // 26.
  DepositFields plain{"A_B", std::string("\x00\x0D\x1A", 3), "M", "P", "12-31-99"};
  // Characters whose scrambled codes are 0, 13 and 26 survive as well.
  plain.password = std::string(1, static_cast<char>(0 - kKey)) + static_cast<char>(13 - kKey) +
                   static_cast<char>(26 - kKey);
  DepositFields back = ReadDepositRecord(BuildDepositRecord(plain));
  EXPECT_EQ(back.name, "A B");
  EXPECT_EQ(back.voice, plain.voice);
  EXPECT_EQ(back.password, plain.password);
  EXPECT_EQ(back.date, "12-31-99");
  EXPECT_EQ(UnscrambleField(ScrambleField("x_y")), "x y");
  plain.password = "MY_PASS";
  EXPECT_EQ(ReadDepositRecord(BuildDepositRecord(plain)).password, "MY_PASS");
}

TEST(DepositFile, PartialTailIsOverwrittenAndNotRead) {
  TempDir dir;
  DepositRecord first = BuildDepositRecord({"One", "1", "M1", "P1", "01-01-94"});
  std::string tail(40, 'x');
  dir.Write("UPW.DAT", std::string(first.begin(), first.end()) + tail);
  // The name is given in lower case on purpose: the append must find the existing UPW.DAT and not
  // create a second file beside it.
  ASSERT_EQ(
      AppendDepositRecord(dir / "upw.dat", BuildDepositRecord({"Two", "2", "M2", "P2", "01-02-94"}))
          .outcome,
      AppendOutcome::kStored);
  // The file held 96 + 40 = 136 bytes. The new record starts at 96, over the tail, so the size is
  // 192 and not 232.
  EXPECT_EQ(dir.Read("UPW.DAT").size(), 192u);

  DepositFile file;
  ASSERT_EQ(file.Open(dir / "Upw.Dat"), 0);
  std::vector<DepositFields> got;
  ASSERT_EQ(file.ReadAll(got), 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].name, "Two");
  EXPECT_EQ(file.dropped_bytes(), 0u);
  ASSERT_EQ(file.Erase(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "UPW.DAT"));
  // Once erased, the file must be reported as missing, with code 2.
  EXPECT_EQ(file.Open(dir / "UPW.DAT"), 2);
}

// What an import does with a file it cannot erase: it empties it, still
// holding the lock, so that a door waiting for the lock appends to the
// empty file and nothing is imported twice. And how much of a torn tail a
// read left unread.
TEST(DepositFile, ATornTailIsMeasuredAndAFileCanBeEmptiedUnderItsLock) {
  TempDir dir;
  DepositRecord first = BuildDepositRecord({"One", "1", "M1", "P1", "01-01-94"});
  dir.Write("UPW.DAT", std::string(first.begin(), first.end()) + std::string(40, 'x'));
  DepositFile file;
  ASSERT_EQ(file.Open(dir / "UPW.DAT"), 0);
  EXPECT_EQ(file.CheckErasable(), 0);
  std::vector<DepositFields> got;
  ASSERT_EQ(file.ReadAll(got), 0);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(file.dropped_bytes(), 40u);

  // The lock is held up to the emptying (a door's open then waits).
  int other = open((dir / "UPW.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // A flock lock belongs to the open file, not to the process, so this second open conflicts with
  // the one inside file. LOCK_NB makes the attempt fail at once where it would otherwise hang the
  // test.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(file.Empty(), 0);
  EXPECT_EQ(dir.Read("UPW.DAT").size(), 0u);
  // Succeeds only because Empty has let go of the lock as well as cutting the file to nothing.
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  // Closing drops the lock just taken, so that it does not stand in the way of the append below.
  close(other);
  ASSERT_EQ(
      AppendDepositRecord(dir / "UPW.DAT", BuildDepositRecord({"Two", "2", "M2", "P2", "01-02-94"}))
          .outcome,
      AppendOutcome::kStored);
  ASSERT_EQ(file.Open(dir / "UPW.DAT"), 0);
  got.clear();
  ASSERT_EQ(file.ReadAll(got), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "Two");
}

// An import takes UPW.DAT a bounded block at a time, however large it is.
TEST(DepositFile, BlocksOfAtMostTheAskedNumberOfWholeRecords) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 10; ++i) {
    DepositRecord r = BuildDepositRecord({"N" + std::to_string(i), "1", "M", "P", "01-01-94"});
    bytes.append(r.begin(), r.end());
  }
  dir.Write("UPW.DAT", bytes + std::string(50, 'x'));
  DepositFile file;
  ASSERT_EQ(file.Open(dir / "UPW.DAT"), 0);
  std::vector<DepositFields> block;
  std::vector<size_t> sizes;
  std::string names;
  // The body runs once more for the empty block that marks the end, which is why sizes finishes
  // with 0. Ten records in fours give 4, 4, 2, and the 50 odd bytes add nothing.
  do {
    ASSERT_EQ(file.ReadBlock(block, 4), 0);
    sizes.push_back(block.size());
    for (const DepositFields& d : block) names += d.name;
  } while (!block.empty());
  EXPECT_EQ(sizes, (std::vector<size_t>{4, 4, 2, 0}));
  EXPECT_EQ(names, "N0N1N2N3N4N5N6N7N8N9");
}

// Records of zeros (a power cut's) are no deposits, even a whole block of them.
TEST(DepositFile, RecordsOfZerosArePassedOverAndCounted) {
  TempDir dir;
  DepositRecord one = BuildDepositRecord({"One", "1", "M", "P", "01-01-94"});
  DepositRecord two = BuildDepositRecord({"Two", "2", "M", "P", "01-01-94"});
  dir.Write("UPW.DAT", std::string(one.begin(), one.end()) + std::string(96 * 5, '\0') +
                           std::string(two.begin(), two.end()) + std::string(96, '\0'));
  DepositFile file;
  ASSERT_EQ(file.Open(dir / "UPW.DAT"), 0);
  // Eight whole records lie in the file, but the 5 + 1 zeroed ones are counted apart.
  EXPECT_EQ(file.WholeRecords(), 2);
  EXPECT_EQ(file.zero_records(), 6u);
  std::vector<DepositFields> block;
  std::string names;
  std::vector<size_t> sizes;
  do {
    ASSERT_EQ(file.ReadBlock(block, 2), 0);
    sizes.push_back(block.size());
    for (const DepositFields& d : block) names += d.name;
  } while (!block.empty());
  // An empty block means the end and nothing else, so a read must carry on past the zeros between
  // the two deposits until it finds "Two".
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 1, 0}));
  EXPECT_EQ(names, "OneTwo");
}

TEST(DepositFile, ExistingFileThatCannotBeOpenedIsReported) {
  TempDir dir;
  // A directory under the file's name exists but cannot be opened for writing.
  std::filesystem::create_directory(dir / "UPW.DAT");
  AppendResult result = AppendDepositRecord(dir / "UPW.DAT", BuildDepositRecord({}));
  EXPECT_EQ(result.outcome, AppendOutcome::kOpenFailed);
}

TEST(DepositFile, EightProcessesAppendingAtOnceLoseNothing) {
  TempDir dir;
  constexpr int kProcesses = 8, kEach = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        DepositFields f{"Node " + std::to_string(p), std::to_string(i), "MAIDEN", "PASSWORD",
                        "06-15-94"};
        if (AppendDepositRecord(dir / "UPW.DAT", BuildDepositRecord(f)).outcome !=
            AppendOutcome::kStored) {
          _exit(1);
        }
      }
      // _exit ends the child inside the loop; returning from the test body would run ~TempDir and
      // remove the directory the other processes still use.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(dir.Read("UPW.DAT").size(), size_t{kProcesses * kEach * 96});
  DepositFile file;
  ASSERT_EQ(file.Open(dir / "UPW.DAT"), 0);
  std::vector<DepositFields> got;
  ASSERT_EQ(file.ReadAll(got), 0);
  std::map<std::string, int> seen;
  for (const DepositFields& f : got) {
    EXPECT_EQ(f.maiden, "MAIDEN");
    EXPECT_EQ(f.password, "PASSWORD");
    EXPECT_EQ(f.date, "06-15-94");
    // Name and voice together, such as "Node 3/17", are unique to one append. With the size fixed
    // at 1600 records, 1600 different keys leave no room for a lost or doubled one.
    ++seen[f.name + "/" + f.voice];
  }
  EXPECT_EQ(seen.size(), size_t{kProcesses * kEach}) << "every record whole and exactly once";
}
