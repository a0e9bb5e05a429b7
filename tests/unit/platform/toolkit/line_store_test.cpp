// The log viewer's line store.
#include <gtest/gtest.h>

#include <string>

#include "platform/toolkit/line_store.h"

namespace {

using toolkit::LineStore;

TEST(LineStore, LinesComeBackByNumberCutAt255) {
  LineStore store;
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_TRUE(store.Append("first"));
  EXPECT_TRUE(store.Append(""));
  EXPECT_TRUE(store.Append(std::string(300, 'x')));
  EXPECT_TRUE(store.Append(std::string("with\0zero", 9)));
  EXPECT_EQ(store.Count(), 4u);
  EXPECT_EQ(store.Line(1), "first");
  EXPECT_EQ(store.Line(2), "");
  EXPECT_EQ(store.Line(3), std::string(255, 'x'));
  EXPECT_EQ(store.Line(4), std::string("with\0zero", 9));
  EXPECT_EQ(store.Line(0), "");
  EXPECT_EQ(store.Line(5), "");
}

TEST(LineStore, ReportsExhaustionAndKeepsWhatItHas) {
  LineStore store(1000);
  uint32_t added = 0;
  while (store.Append(std::string(100, 'a' + added % 26))) ++added;
  EXPECT_GT(added, 5u);
  EXPECT_LT(added, 10u);
  EXPECT_EQ(store.Count(), added);
  EXPECT_LT(store.BytesFree(), 100u + 8u);
  EXPECT_EQ(store.Line(added), std::string(100, 'a' + (added - 1) % 26));
  EXPECT_FALSE(store.Append(std::string(200, 'z')));
  EXPECT_EQ(store.Count(), added);
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_TRUE(store.Append("again"));
}

TEST(LineStore, HoldsMillionsOfLinesCompactly) {
  LineStore store;
  for (uint32_t i = 1; i <= 2'000'000; ++i) ASSERT_TRUE(store.Append("line " + std::to_string(i)));
  EXPECT_EQ(store.Count(), 2'000'000u);
  EXPECT_EQ(store.Line(1'234'567), "line 1234567");
  // About the text plus one offset per line, far below a string per line.
  EXPECT_GT(store.BytesFree(), LineStore::kDefaultLimitBytes - 40'000'000);
}

}  // namespace
