// UPW.DAT's crash invariants (shared/deposit_file.h) under a power cut at
// every point of a deposit, in a new file and in one that holds others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/deposit_file.h"
#include "tests/unit/support/power_cut.h"
#include "tests/unit/support/temp_dir.h"
#include "tests/unit/support/waiting_deposits.h"

// 1. A deposit the caller was told is kept is in UPW.DAT, whole, once.
// 2. Deposits already in UPW.DAT stay there, whole and in order.
TEST(DepositFilePowerCut, ToldKeptIsInUpwDatOnce_EarlierDepositsStay) {
  for (int earlier : {0, 2}) {
    TempDir dir;
    std::vector<std::string> before;
    for (int i = 0; i < earlier; ++i) {
      before.push_back("EARLIER " + std::to_string(i));
      ASSERT_EQ(AppendDeposit(dir.path(), before.back(), "555", "SMITH", "PW").outcome,
                AppendOutcome::kStored);
    }
    AppendOutcome outcome = AppendOutcome::kFatal;
    power_cut::SweepPowerCuts(
        "deposit after " + std::to_string(earlier), dir,
        [&] { outcome = AppendDeposit(dir.path(), "NEW CALLER", "555", "JONES", "PW").outcome; },
        [&](const std::string& picture, bool completed) {
          std::vector<std::string> names = WaitingDepositNames(picture);
          std::vector<std::string> told = before;
          if (completed) told.push_back("NEW CALLER");
          std::vector<std::string> at_most = before;
          at_most.push_back("NEW CALLER");
          if (names != told) {
            EXPECT_EQ(names, at_most);
          }
        });
    EXPECT_EQ(outcome, AppendOutcome::kStored);
  }
}
