// Fixed-size records appended in pieces: a write that returns short is
// carried on, and a failed or abandoned append leaves the file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/file_calls.h"
#include "shared/deposit_file.h"
#include "tests/unit/support/file_size_limit.h"
#include "tests/unit/support/temp_dir.h"

namespace {

constexpr size_t kRecord = 204;

std::string Records(int count, char fill) { return std::string(count * kRecord, fill); }

// Lifts the file size limit once the first write has gone through (short):
// the rest then fits, as after a write cut at 2 GiB.
class LiftLimitAfterFirstWrite : public dos::FileCallWatcher {
 public:
  void Opened(int, const std::string&, bool, bool) override {}
  void Wrote(int, long long, const void*, size_t) override {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  void Truncated(int, long long) override {}
  void Synced(int) override {}
  void Renamed(const std::string&, const std::string&) override {}
  void Linked(const std::string&, const std::string&) override {}
  void Unlinked(const std::string&) override {}
  void DirectorySynced(const std::string&) override {}
};

TEST(RecordAppend, ShortWritesAreCarriedOnAndAFailureLeavesTheFileAsItWas) {
  const struct {
    const char* what;
    bool existing;  // a file of one record and a torn tail, else none
    bool lifted;    // the limit goes after the first, short, write
  } cases[] = {
      {"new file, short write then room", false, true},
      {"new file, disk full", false, false},
      {"existing file, short write then room", true, true},
      {"existing file, disk full", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string before = Records(1, 'A') + "torn tail";
    if (c.existing) dir.Write("PENDING.SEA", before);
    const std::string added = Records(3, 'B');
    LiftLimitAfterFirstWrite lift;
    AppendResult result{};
    {
      // Room for one and a half of the three records.
      FileSizeLimit full((c.existing ? kRecord : 0) + kRecord * 3 / 2);
      if (c.lifted) dos::SetFileCallWatcher(&lift);
      result =
          AppendFixedRecord(dir / "PENDING.SEA", reinterpret_cast<const uint8_t*>(added.data()),
                            added.size(), kRecord);
      dos::SetFileCallWatcher(nullptr);
    }
    const std::string prefix = c.existing ? Records(1, 'A') : "";
    if (c.lifted) {
      EXPECT_EQ(result.outcome, AppendOutcome::kStored);
      EXPECT_EQ(dir.Read("PENDING.SEA"), prefix + added);
    } else {
      EXPECT_EQ(result.outcome, AppendOutcome::kWriteFailed);
      EXPECT_EQ(result.error, 101);  // a full disk
      EXPECT_EQ(std::filesystem::exists(dir / "PENDING.SEA"), c.existing);
      if (c.existing) {
        EXPECT_EQ(dir.Read("PENDING.SEA"), before);
      }
    }
  }
}

TEST(RecordAppend, PiecesNotCommittedAreTakenBackAndCommittedOnesStay) {
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    TempDir dir;
    const std::string before = Records(2, 'A') + "tail";
    dir.Write("UPW.SEA", before);
    const std::string piece = Records(2, 'C');
    {
      RecordAppend append(dir / "UPW.SEA", kRecord);
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(append.Add(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()).outcome,
                  AppendOutcome::kStored);
      }
      if (commit) {
        EXPECT_EQ(append.Commit().outcome, AppendOutcome::kStored);
      }
      EXPECT_EQ(append.records_added(), 6u);
    }
    EXPECT_EQ(dir.Read("UPW.SEA"), commit ? Records(2, 'A') + piece + piece + piece : before);
  }
}

}  // namespace
