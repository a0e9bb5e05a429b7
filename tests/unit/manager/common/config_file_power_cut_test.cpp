// GTV.CFG under a power cut at every point of the first start: the file
// created, then the first access password written into it.
#include <gtest/gtest.h>

#include <string>

#include "manager/common/config_file.h"
#include "tests/unit/support/power_cut.h"
#include "tests/unit/support/temp_dir.h"

// 1. GTV.CFG is the old one (none at the first start) or the new one, whole.
TEST(ConfigFilePowerCut, GtvCfgIsTheOldOrTheNewOne) {
  TempDir dir;
  ConfigRecord set;
  set.check_value = 0x12345678;
  const auto fresh = EncodeConfigRecord(ConfigRecord{});
  const auto with_password = EncodeConfigRecord(set);
  power_cut::SweepPowerCuts(
      "first start's GTV.CFG", dir,
      [&] {
        ConfigRecord read;
        ASSERT_EQ(ReadConfigFile(dir / "GTV.CFG", read), 0);
        ASSERT_EQ(WriteConfigFile(dir / "GTV.CFG", set), 0);
      },
      [&](const std::string& picture, bool completed) {
        const std::string name = picture + "GTV.CFG";
        if (!std::filesystem::exists(name)) {
          EXPECT_FALSE(completed) << "GTV.CFG with its password survives";
          return;
        }
        std::string bytes = TempDir::ReadFile(name);
        const std::string a(fresh.begin(), fresh.end()),
            b(with_password.begin(), with_password.end());
        if (completed) {
          EXPECT_EQ(bytes, b);
        } else if (bytes != b) {
          EXPECT_EQ(bytes, a);
        }
      });
}
