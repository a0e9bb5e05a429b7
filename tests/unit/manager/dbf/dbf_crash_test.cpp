// A run killed (SIGKILL) in the middle of appends, rewrites, packs and index
// rebuilds: the next open finds every record exactly once, and the indexes
// are either accepted and right or refused so they can be rebuilt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "manager/dbf/dbf.h"
#include "platform/base/error_handler.h"
#include "tests/unit/support/temp_dir.h"

namespace {

uint8_t g_var[1 + 9];
std::string Name() { return std::string(reinterpret_cast<const char*>(g_var + 2), 8); }
void SetName(const std::string& name) {
  g_var[1] = 8;
  std::memset(g_var + 2, ' ', 8);
  std::memcpy(g_var + 2, name.data(), std::min<size_t>(8, name.size()));
}
std::string Key() {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%5ld", dbf::RecNo());
  return Name() + buf;
}

bool OpenAll(const std::string& dir) {
  dbf::Select(1);
  if (!dbf::USE(dir + "T", g_var, sizeof g_var)) return false;
  return dbf::Set_Index_To(dir + "K", Key, 1);
}

// The work a killed child does, forever; it reports progress on `out`.
void Work(const std::string& dir, int kind, int round, int out) {
  errors::LoudErrors loud;
  if (!OpenAll(dir)) _exit(3);
  for (long i = 0;; ++i) {
    switch (kind) {
      case 0:  // appends
        dbf::ClearRecord();
        SetName("A" + std::to_string(round) + "_" + std::to_string(i));
        dbf::Append();
        break;
      case 1:  // key-changing rewrites and flags
        dbf::GO(1 + i % dbf::RecCount());
        SetName("R" + std::to_string(round) + "_" + std::to_string(i));
        dbf::Replace();
        if (i % 3 == 0) dbf::DeleteRec();
        break;
      case 2:  // one record in, the first record flagged, a pack, a rebuild
        dbf::ClearRecord();
        SetName("P" + std::to_string(round) + "_" + std::to_string(i));
        dbf::Append();
        dbf::SET_ORDER_TO(0);
        dbf::GO(1);
        dbf::DeleteRec();
        dbf::PACK();
        dbf::REINDEX();
        dbf::SET_ORDER_TO(1);
        break;
    }
    char c = 'x';
    if (write(out, &c, 1) != 1) _exit(4);
  }
}

class CrashTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dbf::CreateDBF(dir_ / "T", {{"NAME", 'C', 8}}));
    dbf::Select(1);
    ASSERT_TRUE(dbf::USE(dir_ / "T", g_var, sizeof g_var));
    for (int i = 0; i < 300; ++i) {
      dbf::ClearRecord();
      SetName("S" + std::to_string(i));
      ASSERT_TRUE(dbf::Append());
    }
    ASSERT_TRUE(dbf::IndexOn(dir_ / "K", Key));
    dbf::CloseAll();
  }
  void TearDown() override { dbf::CloseAll(); }
  errors::QuietErrors quiet_;
  TempDir dir_;
};

}  // namespace

TEST_P(CrashTest, KilledRunsLoseNothingAndLeaveNoWrongIndex) {
  const int kind = GetParam();
  std::set<std::string> names_before;
  for (int round = 0; round < 6; ++round) {
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipe_fd[0]);
      Work(dir_.path(), kind, round, pipe_fd[1]);
    }
    close(pipe_fd[1]);
    // Let it complete a varying number of steps, then kill it mid-work.
    long completed = 0;
    char buf[64];
    while (completed < 5 + round * 17) {
      ssize_t n = read(pipe_fd[0], buf, sizeof buf);
      if (n <= 0) break;
      completed += n;
    }
    usleep(static_cast<useconds_t>(round * 300));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(pipe_fd[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

    // The next start: the table opens; the index is accepted or rebuilt.
    errors::ClearLastError();
    dbf::Select(1);
    ASSERT_TRUE(dbf::USE(dir_ / "T", g_var, sizeof g_var)) << errors::LastErrorMessage();
    const long count = dbf::RecCount();
    std::vector<std::string> names;
    ASSERT_TRUE(dbf::SET_ORDER_TO(0));
    for (long r = 1; r <= count; ++r) {
      ASSERT_TRUE(dbf::GO(r));
      names.push_back(Name());
    }
    std::set<std::string> unique(names.begin(), names.end());
    ASSERT_EQ(unique.size(), names.size()) << "a record twice after round " << round;
    if (kind == 0) {
      EXPECT_GE(count, 300 + completed) << "appends lost in round " << round;
      for (const std::string& n : names_before) EXPECT_TRUE(unique.count(n)) << n;
    }
    if (kind == 2) {
      // Each step adds one record and removes at most one: none of the
      // records kept by the last pack can be missing.
      EXPECT_GE(count, 300);
    }
    names_before = unique;
    if (!dbf::Set_Index_To(dir_ / "K", Key, 1)) {
      EXPECT_EQ(errors::LastError(), 222) << errors::LastErrorMessage();
      ASSERT_TRUE(dbf::IndexOn(dir_ / "K", Key));
      ASSERT_TRUE(dbf::Set_Index_To(dir_ / "K", Key, 1));
    }
    // Whatever was accepted is right: the key order walks every record.
    std::vector<std::string> walked;
    ASSERT_TRUE(dbf::GoTop());
    while (!dbf::Eof()) {
      walked.push_back(Key());
      ASSERT_TRUE(dbf::SKIP(1));
    }
    ASSERT_EQ(static_cast<long>(walked.size()), count);
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
    for (const std::string& n : names) {
      ASSERT_TRUE(dbf::FIND(n)) << n;
      EXPECT_TRUE(dbf::Found()) << n;
    }
    if (kind == 1) {
      // Unflag for the next round so that rewrites keep finding records.
      for (long r = 1; r <= count; ++r) {
        ASSERT_TRUE(dbf::GO(r));
        ASSERT_TRUE(dbf::RecallRec());
      }
    }
    dbf::CloseAll();
  }
}

static std::string WorkName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"Appends", "Rewrites", "PacksAndRebuilds"};
  return kNames[info.param];
}
INSTANTIATE_TEST_SUITE_P(Work, CrashTest, ::testing::Values(0, 1, 2), WorkName);
