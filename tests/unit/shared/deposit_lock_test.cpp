// The wait for UPW.DAT's lock: a door and the import meeting on the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/base/file_lock.h"
#include "shared/deposit_file.h"
#include "tests/unit/support/scoped_env.h"
#include "tests/unit/support/temp_dir.h"

namespace {

constexpr int kLockNotGranted = 162;

// Another program's hold on the file: its own open file description,
// let go after `hold_ms` (never while the test waits, when negative).
class Holder {
 public:
  Holder(const std::string& path, int hold_ms) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
    if (hold_ms >= 0)
      release_ = std::thread([this, hold_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
        flock(fd_, LOCK_UN);
      });
  }
  ~Holder() {
    if (release_.joinable()) release_.join();
    close(fd_);
  }

 private:
  int fd_;
  std::thread release_;
};

TEST(DepositLock, GrantedWhenLetGoWithinTheWaitRefusedAfterIt) {
  const struct {
    int hold_ms;  // -1: held throughout
    long wait_ms;
    int expected;
  } cases[] = {
      {-1, 0, kLockNotGranted},    // no wait: one try
      {-1, 150, kLockNotGranted},  // held past the wait
      {100, 5000, 0},              // let go while waited for
      {0, 5000, 0},                // let go at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("held " + std::to_string(c.hold_ms) + " ms, wait " + std::to_string(c.wait_ms));
    TempDir dir;
    dir.Write("UPW.DAT", "");
    const std::string path = dir / "UPW.DAT";
    Holder holder(path, c.hold_ms);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(dos::LockExclusiveWithin(fd, c.wait_ms), c.expected);
    close(fd);
  }
}

// An append that waits while the import reads and erases UPW.DAT must not
// write into the erased file once it gets its lock: its deposit goes into
// a new UPW.DAT, which the next import finds.
TEST(DepositLock, AnAppendWaitingThroughAnImportGoesToTheNewFile) {
  ScopedEnv wait("GTVD_LOCK_TIMEOUT", "30");  // the append waits for the import
  TempDir dir;
  const std::string path = dir / "UPW.DAT";
  const DepositRecord waiting = BuildDepositRecord({"Waiting", "1", "M1", "P1", "01-01-94"});
  const DepositRecord late = BuildDepositRecord({"Late", "2", "M2", "P2", "01-02-94"});
  ASSERT_EQ(AppendDepositRecord(path, waiting).outcome, AppendOutcome::kStored);
  DepositFile import;
  ASSERT_EQ(import.Open(path, 0), 0);
  auto append = std::async(std::launch::async, [&] { return AppendDepositRecord(path, late); });
  // The append is waiting for the import's lock (it cannot be done).
  EXPECT_EQ(append.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  std::vector<DepositFields> got;
  ASSERT_EQ(import.ReadAll(got), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "Waiting");
  ASSERT_EQ(import.Erase(), 0);
  ASSERT_EQ(append.get().outcome, AppendOutcome::kStored);
  ASSERT_EQ(import.Open(path, 0), 0);
  got.clear();
  ASSERT_EQ(import.ReadAll(got), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "Late");
}

}  // namespace
