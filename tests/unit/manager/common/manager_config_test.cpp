/*
 * Checks ReadConfigFile and WriteConfigFile against the exact bytes on disk. Reading a missing
 * file creates it, reading a short one fails and leaves it alone, and writing replaces only the
 * first record. Both calls return 0 on success and an error number otherwise, and Bytes spells out
 * the little-endian patterns to compare with.
 */
#include "manager/common/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/unit/support/temp_dir.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

}  // namespace

TEST(ConfigFile, MissingFileIsCreatedPrivateWithMarkerAndZeros) {
  TempDir dir;
  ConfigRecord record;
  record.check_value = 0;
  ASSERT_EQ(ReadConfigFile(dir / "GTV.CFG", record), 0);
  EXPECT_EQ(record.check_value, kPasswordNotSet);

  std::string file = dir.Read("GTV.CFG");
  // One record: 4 bytes of check value and 49 reserved bytes.
  ASSERT_EQ(file.size(), 53u);
  EXPECT_EQ(file.substr(0, 4), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(file.substr(4), std::string(49, '\0'));
  struct stat st;
  ASSERT_EQ(stat((dir / "GTV.CFG").c_str(), &st), 0);
  // The mask 0007 covers the rights of other users; group rights are not tested.
  EXPECT_EQ(st.st_mode & 0007, 0u);
}

TEST(ConfigFile, WriteKeepsReservedBytesAndTheRestOfTheFile) {
  TempDir dir;
  // Check value 0x12345678 little-endian, reserved bytes 1..49, then a
  // second record the manager never uses.
  std::string original = Bytes({0x78, 0x56, 0x34, 0x12});
  for (int i = 1; i <= 49; ++i) original += static_cast<char>(i);
  original += std::string(53, 'x');
  dir.Write("gtv.cfg", original);  // found whatever its letter case

  ConfigRecord record;
  ASSERT_EQ(ReadConfigFile(dir / "GTV.CFG", record), 0);
  EXPECT_EQ(record.check_value, 0x12345678u);
  EXPECT_EQ(record.reserved[0], 1);
  EXPECT_EQ(record.reserved[48], 49);

  record.check_value = 0xCAFEBABE;
  ASSERT_EQ(WriteConfigFile(dir / "GTV.CFG", record), 0);
  std::string after = dir.Read("gtv.cfg");
  ASSERT_EQ(after.size(), original.size());
  EXPECT_EQ(after.substr(0, 4), Bytes({0xBE, 0xBA, 0xFE, 0xCA}));
  // Covers reserved bytes 1..49 and the 53 bytes of the second record, so a write that truncated
  // the file or cleared the reserve would show here.
  EXPECT_EQ(after.substr(4), original.substr(4));
}

TEST(ConfigFile, ShortFileIsAReadError) {
  TempDir dir;
  // One byte less than the 53 a record takes.
  dir.Write("GTV.CFG", std::string(52, '\0'));
  ConfigRecord record;
  EXPECT_EQ(ReadConfigFile(dir / "GTV.CFG", record), 100);
  EXPECT_EQ(dir.Read("GTV.CFG").size(), 52u) << "a damaged file is not replaced";
}

TEST(ConfigFile, MissingDirectoryGivesTheDosError) {
  TempDir dir;
  ConfigRecord record;
  EXPECT_EQ(ReadConfigFile(dir / "no-such-dir/GTV.CFG", record), 2);
  EXPECT_EQ(WriteConfigFile(dir / "GTV.CFG", record), 2) << "writing needs an existing file";
}
