// The power-cut simulator itself: what each way of losing unsynced changes
// leaves of a short, known run of file calls. A simulator that kept too
// much would let every crash test pass.
#include "tests/unit/support/power_cut.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/dos_file.h"
#include "tests/unit/support/temp_dir.h"

namespace {

using power_cut::Loss;

struct Picture {
  Loss loss;
  // Per file: its bytes, or nullopt when its name did not survive.
  std::optional<std::string> old_file, new_file, cut_file;
};

void Write(dos::File& f, long long offset, const std::string& bytes) {
  ASSERT_EQ(f.Seek(offset), 0);
  ASSERT_EQ(f.WriteAll(bytes.data(), bytes.size()), 0);
}

}  // namespace

TEST(PowerCutSimulator, EachWayKeepsWhatItSaysOfTheUnsyncedChanges) {
  using namespace std::string_literals;
  TempDir dir;
  dir.Write("OLD", "0123"s);
  dir.Write("CUT", "hello world"s);
  power_cut::Recorder recorder(dir.path());
  dos::File old_file, new_file, cut_file;
  ASSERT_EQ(old_file.Open(dir / "OLD", dos::OpenMode::kReadWrite), 0);
  Write(old_file, 0, "ab");
  ASSERT_EQ(old_file.Sync(), 0);  // "ab23" is on disk
  Write(old_file, 2, "cd");
  Write(old_file, 6, "ef");  // past the end: two zeros between
  Write(old_file, 4, "gh");
  ASSERT_EQ(new_file.Open(dir / "NEW", dos::OpenMode::kCreateNew), 0);
  Write(new_file, 0, "xyz");  // neither synced nor its name made durable
  ASSERT_EQ(cut_file.Open(dir / "CUT", dos::OpenMode::kReadWrite), 0);
  ASSERT_EQ(cut_file.Truncate(0), 0);
  Write(cut_file, 0, "hi");
  old_file.Close();
  new_file.Close();
  cut_file.Close();
  recorder.Stop();

  const std::string zeros2(2, '\0');
  const std::vector<Picture> pictures = {
      {Loss::kAllUnsynced, "ab23", std::nullopt, "hello world"},
      {Loss::kUnsyncedData, "ab23", "", "hello world"},
      {Loss::kUnsyncedNames, "abcd" + "ghef"s, std::nullopt, "hi"},
      {Loss::kNewestWriteOnly, "ab23gh", "xyz", "hi"},
      {Loss::kOldestWriteLost, "ab23gh" + "ef"s, "", ""},
      {Loss::kSizeWithoutData, "ab23" + zeros2 + zeros2, std::string(3, '\0'), zeros2},
  };
  ASSERT_EQ(pictures.size(), power_cut::kWays);
  for (const Picture& p : pictures) {
    SCOPED_TRACE(power_cut::LossName(p.loss));
    std::map<std::string, std::string> files = recorder.CutAfter(recorder.events(), p.loss);
    auto file = [&](const char* name) -> std::optional<std::string> {
      auto it = files.find(name);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(file("OLD"), p.old_file);
    EXPECT_EQ(file("NEW"), p.new_file);
    EXPECT_EQ(file("CUT"), p.cut_file);
  }
}
