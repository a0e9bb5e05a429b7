// The hand-over conversion's crash invariants (door/exitinfo_conversion.h)
// under a power cut at every point of both directions, for a RemoteAccess
// 1.10 caller (1493 bytes, kept as EXITINFO.110).
#include <gtest/gtest.h>

#include <string>

#include "door/exitinfo_conversion.h"
#include "tests/unit/support/power_cut.h"
#include "tests/unit/support/scoped_cwd.h"
#include "tests/unit/support/temp_dir.h"

namespace {

std::string Ra110Record() {
  std::string rec(1493, '\0');
  std::string name = "Joe Caller";
  rec[241] = static_cast<char>(name.size());
  rec.replace(242, name.size(), name);
  return rec;
}

bool Present(const std::string& dir, const std::string& name) {
  return std::filesystem::exists(dir + name);
}

}  // namespace

// 1. EXITINFO.BBS is always there: the BBS's own record, or the converted
//    one with the BBS's record kept whole in its backup.
// 2. Once the conversion has returned, the state it reported is on disk.
TEST(ExitInfoConversionPowerCut, ExitInfoIsTheBbsRecordOrItsBackupExists) {
  TempDir dir;
  const std::string original = Ra110Record();
  dir.Write("EXITINFO.BBS", original);
  HandoverFlags flags;
  exitinfo::MappingMemory memory;
  ScopedCwd in_dir(dir.path());  // relative names, as the door passes them
  ConversionSettings settings{"", ""};

  power_cut::SweepPowerCuts(
      "conversion to RA 2.00", dir,
      [&] { ASSERT_EQ(RunExitInfoConversion(settings, flags, memory), 0); },
      [&](const std::string& picture, bool completed) {
        std::string exitinfo = TempDir::ReadFile(picture + "EXITINFO.BBS");
        ASSERT_TRUE(Present(picture, "EXITINFO.BBS"));
        if (exitinfo != original || completed) {
          EXPECT_EQ(exitinfo.size(), 2363u);
          EXPECT_EQ(TempDir::ReadFile(picture + "EXITINFO.110"), original) << "the backup";
        }
      });
  ASSERT_TRUE(flags.converted);
  const std::string converted = dir.Read("EXITINFO.BBS");

  power_cut::SweepPowerCuts(
      "hand-back to RA 1.10", dir,
      [&] { ASSERT_EQ(RunExitInfoConversion(settings, flags, memory), 0); },
      [&](const std::string& picture, bool completed) {
        std::string exitinfo = TempDir::ReadFile(picture + "EXITINFO.BBS");
        ASSERT_TRUE(Present(picture, "EXITINFO.BBS"));
        if (exitinfo.size() == 2363 && !completed) {
          EXPECT_EQ(exitinfo, converted);
          EXPECT_EQ(TempDir::ReadFile(picture + "EXITINFO.110"), original) << "the backup";
        } else {
          EXPECT_EQ(exitinfo, original) << "the BBS's own layout back";
        }
        if (completed) {
          EXPECT_FALSE(Present(picture, "EXITINFO.110"));
        }
      });
}
