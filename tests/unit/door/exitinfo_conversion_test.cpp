// EXITINFO.BBS on disk: detection by size and environment, the backups, the
// hand-back, the trace lines and what is left behind when a step fails.
#include "door/exitinfo_conversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "tests/unit/support/file_size_limit.h"
#include "tests/unit/support/scoped_cwd.h"
#include "tests/unit/support/scoped_env.h"
#include "tests/unit/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A record of `size` bytes that survives a round trip unchanged: zeros with
// a user name at 241 and flags at 361.
std::string ForeignRecord(size_t size) {
  // The fields are Pascal strings and bytes at fixed offsets, so size must be above 361; the
  // smallest record used here is 644 bytes. "Joe Caller" puts 10 at offset 241 and its letters at
  // 242 to 251.
  std::string rec(size, '\0');
  std::string name = "Joe Caller";
  rec[241] = static_cast<char>(name.size());
  rec.replace(242, name.size(), name);
  rec[361] = '\x05';
  return rec;
}

// Directory iteration has no defined order, so the names are sorted by byte value and the expected
// lists must be written that way: "EXITINFO.276" comes before "EXITINFO.BBS", and capitals come
// before small letters.
std::vector<std::string> Files(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The texts of the trace lines, each checked for its date and time prefix.
std::vector<std::string> TraceTexts(const std::string& content) {
  std::vector<std::string> texts;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find("\r\n", pos);
    // A last line without CR LF stops the loop with pos still at its start, so the check after the
    // loop reports the unfinished tail instead of dropping it.
    if (end == std::string::npos) break;
    std::string line = content.substr(pos, end - pos);
    // The prefix is 27 characters: 3 for the star and its spaces, 8 for the date, 2 spaces, 11 for
    // the time and 3 more spaces. The text proper starts at index 27.
    EXPECT_EQ(line.substr(0, 27), " * 06-15-94  14:03:22.07   ") << line;
    texts.push_back(line.substr(27));
    pos = end + 2;
  }
  EXPECT_EQ(pos, content.size()) << "lines end in CR LF";
  return texts;
}

class ExitInfoConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    // TraceTexts has these values written into its expected prefix, the final 7 showing as ".07";
    // change both together.
    LocalTime fixed{1994, 6, 15, 14, 3, 22, 7};
    SetClockForTesting(&fixed);
  }
  void TearDown() override { SetClockForTesting(nullptr); }

  int Run() {
    // Names relative to the node's directory, as the door passes them: an
    // absolute prefix would count against the 79 characters of a name.
    ScopedCwd in_dir(dir_.path());
    ConversionSettings settings{"", trace_path_};
    return RunExitInfoConversion(settings, flags_, memory_);
  }

  TempDir dir_;
  TempDir log_dir_;  // the door directory, apart from the hand-over files
  // Stays empty unless a test sets it before calling Run. Tests point it into log_dir_ so that
  // Files(dir_) can be compared exactly without a trace file in the list.
  std::string trace_path_;
  HandoverFlags flags_;
  exitinfo::MappingMemory memory_;
  // Both variables take part in telling 644-byte files apart, so they start out unset here,
  // whatever the environment of the test run holds.
  ScopedEnv quick_{"QUICK", nullptr};
  ScopedEnv sbbs_{"SBBS", nullptr};
};

TEST_F(ExitInfoConversion, DetectsTheLayoutBySizeAndEnvironment) {
  struct Row {
    size_t size;
    const char* quick;
    const char* sbbs;
    const char* backup;  // nullptr: left alone
    bool HandoverFlags::*flag;
  } rows[] = {
      {1493, nullptr, nullptr, "EXITINFO.110", &HandoverFlags::ra110},
      {644, "1", nullptr, "EXITINFO.275", &HandoverFlags::qbbs275},
      {644, "1", "1", "EXITINFO.275", &HandoverFlags::qbbs275},
      {644, nullptr, "1", "EXITINFO.117", &HandoverFlags::sbbs117},
      {644, "", "", nullptr, nullptr},
      {644, nullptr, nullptr, nullptr, nullptr},
      {645, "1", "1", nullptr, nullptr},
      {702, nullptr, nullptr, "EXITINFO.276", &HandoverFlags::qbbs276},
      {903, nullptr, nullptr, "EXITINFO.280", &HandoverFlags::qbbs280},
      {2363, nullptr, nullptr, nullptr, &HandoverFlags::ra200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.size) + " bytes, QUICK " + (row.quick ? row.quick : "unset") +
                 ", SBBS " + (row.sbbs ? row.sbbs : "unset"));
    TempDir dir;
    ScopedEnv quick("QUICK", row.quick);
    ScopedEnv sbbs("SBBS", row.sbbs);
    const std::string original = ForeignRecord(row.size);
    dir.Write("EXITINFO.BBS", original);
    HandoverFlags flags;
    exitinfo::MappingMemory memory;
    ScopedCwd in_dir(dir.path());
    ConversionSettings settings{"", ""};
    ASSERT_EQ(RunExitInfoConversion(settings, flags, memory), 0);

    HandoverFlags want;
    if (row.flag) want.*row.flag = true;
    want.converted = row.backup != nullptr;
    EXPECT_EQ(flags.ra200, want.ra200);
    EXPECT_EQ(flags.ra110, want.ra110);
    EXPECT_EQ(flags.qbbs275, want.qbbs275);
    EXPECT_EQ(flags.qbbs276, want.qbbs276);
    EXPECT_EQ(flags.qbbs280, want.qbbs280);
    EXPECT_EQ(flags.sbbs117, want.sbbs117);
    EXPECT_EQ(flags.converted, want.converted);

    if (!row.backup) {
      EXPECT_EQ(Files(dir), std::vector<std::string>{"EXITINFO.BBS"});
      EXPECT_EQ(dir.Read("EXITINFO.BBS"), original);
      continue;
    }
    EXPECT_EQ(Files(dir), (std::vector<std::string>{row.backup, "EXITINFO.BBS"}));
    EXPECT_EQ(dir.Read(row.backup), original);
    std::string converted = dir.Read("EXITINFO.BBS");
    ASSERT_EQ(converted.size(), 2363u);
    EXPECT_EQ(converted.substr(241, 11), "\x0AJoe Caller");
    EXPECT_EQ(converted[677], '\x05');

    // The run changes the caller's flags; the hand-back brings them home.
    converted[677] = '\x07';
    dir.Write("EXITINFO.BBS", converted);
    ASSERT_EQ(RunExitInfoConversion(settings, flags, memory), 0);
    EXPECT_FALSE(flags.converted);
    std::string want_back = original;
    want_back[361] = '\x07';
    EXPECT_EQ(dir.Read("EXITINFO.BBS"), want_back);
    EXPECT_EQ(Files(dir), std::vector<std::string>{"EXITINFO.BBS"});
  }
}

TEST_F(ExitInfoConversion, MissingExitInfoEndsWithFiveAndWritesNothing) {
  trace_path_ = log_dir_ / "DEBUG01.JPD";
  EXPECT_EQ(Run(), 5);
  EXPECT_TRUE(Files(dir_).empty());
  EXPECT_FALSE(flags_.ra200 || flags_.converted);
  std::vector<std::string> texts = TraceTexts(log_dir_.Read("DEBUG01.JPD"));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], "ExitInfo.BBS Not Found!");
}

TEST_F(ExitInfoConversion, FindsFilesWhateverTheirCase) {
  dir_.Write("exitinfo.bbs", ForeignRecord(702));
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(flags_.qbbs276);
  // The existing file keeps its small letters while the new backup is named in capitals. The
  // second Run must find both again, or the backup would still be listed afterwards.
  EXPECT_EQ(Files(dir_), (std::vector<std::string>{"EXITINFO.276", "exitinfo.bbs"}));
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Files(dir_), std::vector<std::string>{"exitinfo.bbs"});
  EXPECT_EQ(dir_.Read("exitinfo.bbs"), ForeignRecord(702));
}

TEST_F(ExitInfoConversion, StaleBackups) {
  // A backup of the same layout from an earlier run cut short holds another
  // caller's record: kept under a numbered name, never overwritten.
  const std::string earlier_276(702, 'S');
  dir_.Write("EXITINFO.276", earlier_276);
  dir_.Write("EXITINFO.276.1", "an even earlier one");
  // One of another layout is not this run's: never applied, left alone.
  const std::string stale_110(1493, 'T');
  dir_.Write("EXITINFO.110", stale_110);
  dir_.Write("EXITINFO.BBS", ForeignRecord(702));
  trace_path_ = log_dir_ / "DEBUG01.JPD";

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(dir_.Read("EXITINFO.276"), ForeignRecord(702));
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(dir_.Read("EXITINFO.BBS"), ForeignRecord(702));
  EXPECT_EQ(dir_.Read("EXITINFO.110"), stale_110);
  EXPECT_EQ(dir_.Read("EXITINFO.276.2"), earlier_276);
  EXPECT_EQ(dir_.Read("EXITINFO.276.1"), "an even earlier one");
  EXPECT_EQ(Files(dir_), (std::vector<std::string>{"EXITINFO.110", "EXITINFO.276.1",
                                                   "EXITINFO.276.2", "EXITINFO.BBS"}));
  std::string trace = log_dir_.Read("DEBUG01.JPD");
  EXPECT_NE(trace.find("Keeping EXITINFO.276 of an earlier run as EXITINFO.276.2"),
            std::string::npos);
  EXPECT_NE(trace.find("Leaving Exitinfo.110 alone (not from this run)"), std::string::npos);
}

TEST_F(ExitInfoConversion, HandBackWithoutItsBackupEndsWithFive) {
  dir_.Write("EXITINFO.BBS", ForeignRecord(903));
  ASSERT_EQ(Run(), 0);
  const std::string converted = dir_.Read("EXITINFO.BBS");
  fs::remove(dir_ / "EXITINFO.280");
  EXPECT_EQ(Run(), 5);
  // The converted flag is cleared even though the hand-back failed, while EXITINFO.BBS stays in
  // the 2363-byte layout.
  EXPECT_FALSE(flags_.converted);
  EXPECT_EQ(dir_.Read("EXITINFO.BBS"), converted);
}

// Each failure leaves the BBS's file or its backup in place, never neither.
// A directory in the way of a temporary file makes its creation fail; a
// file size limit makes its writing fail as a full disk would.
TEST_F(ExitInfoConversion, FailuresLoseNothing) {
  enum class Plant { kDirectory, kFullDisk };
  struct Row {
    const char* temp;
    Plant plant;
    bool at_hand_back;
    int want_code;
    const char* want_trace;  // nullptr: a fatal write error, no trace of its own
  } rows[] = {
      {"EXITINFO.276.TMP", Plant::kDirectory, false, 5,
       "Trying To Create %EXITINFO.276  (Temp File)"},
      {"EXITINFO.276.TMP", Plant::kFullDisk, false, 101, nullptr},
      {"EXITINFO.BBS.TMP", Plant::kDirectory, false, 5,
       "Trying To Create %EXITINFO.BBS  (RA 2.00)"},
      {"EXITINFO.BBS.TMP", Plant::kFullDisk, false, 101, nullptr},
      {"EXITINFO.BBS.TMP", Plant::kDirectory, true, 5,
       "Trying To Create %EXITINFO.BBS  (QBBS 2.76)"},
      {"EXITINFO.BBS.TMP", Plant::kFullDisk, true, 101, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.temp) + (row.plant == Plant::kDirectory ? " directory" : " full") +
                 (row.at_hand_back ? " at the hand-back" : " at start-up"));
    TempDir dir, logs;
    const std::string original = ForeignRecord(702);
    dir.Write("EXITINFO.BBS", original);
    HandoverFlags flags;
    exitinfo::MappingMemory memory;
    ScopedCwd in_dir(dir.path());
    ConversionSettings settings{"", logs / "DEBUG01.JPD"};
    if (row.at_hand_back) {
      ASSERT_EQ(RunExitInfoConversion(settings, flags, memory), 0);
    }
    const std::string before = dir.Read("EXITINFO.BBS");

    if (row.plant == Plant::kDirectory) {
      fs::create_directory(dir / row.temp);
      EXPECT_EQ(RunExitInfoConversion(settings, flags, memory), row.want_code);
    } else {
      FileSizeLimit full(100);
      EXPECT_EQ(RunExitInfoConversion(settings, flags, memory), row.want_code);
    }
    EXPECT_FALSE(flags.converted);
    EXPECT_EQ(flags.qbbs276, row.at_hand_back) << "a failed start-up sets no flag";

    // The file the BBS or the start-up left is still there, untouched.
    EXPECT_EQ(dir.Read("EXITINFO.BBS"), before);
    if (row.at_hand_back) {
      EXPECT_EQ(dir.Read("EXITINFO.276"), original);
    } else {
      EXPECT_FALSE(fs::exists(dir / "EXITINFO.276"));
    }
    if (row.plant == Plant::kFullDisk) {
      EXPECT_FALSE(fs::exists(dir / row.temp)) << "temporary file taken away";
    }
    if (row.want_trace) {
      std::string want = row.want_trace;
      want.replace(want.find('%'), 1, "");
      EXPECT_NE(logs.Read("DEBUG01.JPD").find("Error 5 " + want), std::string::npos);
    }
  }
}

// The hand-back's trace, with the empty directory prefix the door uses.
TEST_F(ExitInfoConversion, TraceLinesOfAQuickBbs276RunInOrder) {
  ScopedCwd in_dir(dir_.path());
  const std::string trace = log_dir_ / "DEBUG01.JPD";
  ConversionSettings settings{"", trace};
  dir_.Write("EXITINFO.BBS", ForeignRecord(702));

  ASSERT_EQ(RunExitInfoConversion(settings, flags_, memory_), 0);
  EXPECT_EQ(TraceTexts(log_dir_.Read("DEBUG01.JPD")),
            (std::vector<std::string>{
                "ExitInfo.BBS Conversion Routines",
                "Converting : ExitInfo.BBS",
                "QBBS V2.76 Exitinfo.bbs found - Converting to RA 2.00",
                "Opening QBBS 2.76 ExitInfo.Bbs",
                "Reading...",
                "Creating EXITINFO.276 (BackUp)",
                "Deleting EXITINFO.BBS",
                "Transfering QBBS 2.76 Data to RA 2.00 Format",
                "Creating EXITINFO.BBS",
                "Finished",
                "QBBS276 := True;",
                "RA200 is NOT true... hmmm",
            }));

  fs::remove(trace);
  ASSERT_EQ(RunExitInfoConversion(settings, flags_, memory_), 0);
  EXPECT_EQ(TraceTexts(log_dir_.Read("DEBUG01.JPD")),
            (std::vector<std::string>{
                "ExitInfo.BBS Conversion Routines",
                "Opening QBBS 2.76 ExitInfo.276",
                "Reading...",
                "Opening EXITINFO.BBS",
                "Reading",
                "Deleting EXITINFO.BBS",
                "Transfering RA 2.00 Data back to QBBS 2.76 Format",
                "Creating EXITINFO.BBS",
                "Writing",
                "Deleting Exitinfo.276",
                "Finished",
                "RA200 is NOT true... hmmm",
            }));

  // A RemoteAccess 2.00 file: no change, and said so.
  TempDir ra_dir, ra_logs;
  ra_dir.Write("EXITINFO.BBS", std::string(2363, 'R'));
  HandoverFlags flags;
  ScopedCwd in_ra_dir(ra_dir.path());
  ConversionSettings ra_settings{"", ra_logs / "DEBUG01.JPD"};
  ASSERT_EQ(RunExitInfoConversion(ra_settings, flags, memory_), 0);
  EXPECT_EQ(TraceTexts(ra_logs.Read("DEBUG01.JPD")),
            (std::vector<std::string>{
                "ExitInfo.BBS Conversion Routines",
                "Converting : ExitInfo.BBS",
                "RA V2.00 Exitinfo.bbs - No Change Required",
                "Setting RA200 to TRUE",
                "RA200 is true",
            }));
}

// Passwords are in the foreign files of several layouts; no trace line,
// however the conversion goes, ever holds one.
TEST_F(ExitInfoConversion, NoPasswordInAnyTrace) {
  ScopedEnv sbbs("SBBS", "1");
  for (size_t size : {644, 1493, 702}) {
    SCOPED_TRACE(size);
    TempDir dir, logs;
    std::string rec = ForeignRecord(size);
    rec[303] = 8;
    rec.replace(304, 8, "Sesame99");
    if (size == 1493) {
      rec[459] = 8;
      rec.replace(460, 8, "Sesame99");
    }
    dir.Write("EXITINFO.BBS", rec);
    HandoverFlags flags;
    exitinfo::MappingMemory memory;
    ScopedCwd in_dir(dir.path());
    ConversionSettings settings{"", logs / "DEBUG01.JPD"};
    ASSERT_EQ(RunExitInfoConversion(settings, flags, memory), 0);
    if (size == 644) {
      EXPECT_EQ(memory.saved_password, "Sesame99");
    }
    EXPECT_EQ(dir.Read("EXITINFO.BBS").find("Sesame99"), std::string::npos);
    ASSERT_EQ(RunExitInfoConversion(settings, flags, memory), 0);
    EXPECT_EQ(dir.Read("EXITINFO.BBS"), rec);
    EXPECT_TRUE(memory.saved_password.empty());
    std::string trace = logs.Read("DEBUG01.JPD");
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(trace.find("Sesame"), std::string::npos);
  }
}

TEST_F(ExitInfoConversion, NewFilesKeepThePermissionsOfTheBbsFile) {
  dir_.Write("EXITINFO.BBS", ForeignRecord(1493));
  // An explicit chmod makes the starting mode independent of the umask. The mode is then checked
  // on the converted file, the backup and the handed-back file, since each is newly created.
  chmod((dir_ / "EXITINFO.BBS").c_str(), 0640);
  ASSERT_EQ(Run(), 0);
  struct stat st;
  ASSERT_EQ(stat((dir_ / "EXITINFO.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat((dir_ / "EXITINFO.110").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(stat((dir_ / "EXITINFO.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
