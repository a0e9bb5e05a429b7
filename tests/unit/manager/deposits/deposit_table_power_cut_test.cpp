// The crash invariants of the table file, the index files and the import
// (manager/dbf/internal/table_file.h, index_file.h, manager/deposits/
// import.h) under a power cut at every point of the manager's operations on
// GTV.DBF, pname.ind and pmaid.ind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_keys.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "manager/deposits/record_scramble.h"
#include "platform/base/clock.h"
#include "platform/base/error_handler.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"
#include "shared/deposit_file.h"
#include "tests/unit/manager/table_power_cut_cases.h"
#include "tests/unit/support/power_cut.h"
#include "tests/unit/support/temp_dir.h"
#include "tests/unit/support/waiting_deposits.h"

namespace {

using table_record::kName;

std::string NameOf(const TableRecord& r) {
  std::string name = FieldText(r, kName);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

std::string CurrentNameKey() { return NameKey(Manager().record, dbf::RecNo()); }
std::string CurrentMaidenKey() { return MaidenKey(Manager().record, dbf::RecNo()); }

// The names in the table of `dir`, in record order, flagged ones marked
// with "*". Checks on the way that the table opens, and that each index is
// either accepted and right (every record's key, in key order) or refused
// and then rebuilt.
std::vector<std::string> OpenTable(const std::string& dir) {
  std::vector<std::string> names;
  errors::QuietErrors quiet;
  dbf::Select(1);
  TableRecord& record = Manager().record;
  Manager().directory = dir;
  EXPECT_TRUE(
      dbf::USE(dir + "GTV EXCLUSIVE", record.data(), record.size(), ScrambleRecord, ScrambleRecord))
      << "GTV.DBF opens: " << errors::LastErrorMessage();
  if (!dbf::IsOpen()) return names;
  std::vector<std::string> name_keys, maiden_keys;
  for (long r = 1; r <= dbf::RecCount(); ++r) {
    EXPECT_TRUE(dbf::GO(r));
    names.push_back((dbf::Deleted() ? "*" : "") + NameOf(record));
    name_keys.push_back(CurrentNameKey());
    maiden_keys.push_back(CurrentMaidenKey());
  }
  const std::pair<const char*, std::pair<dbf::KeyMaker, std::vector<std::string>*>> indexes[] = {
      {"pname.ind", {CurrentNameKey, &name_keys}}, {"pmaid.ind", {CurrentMaidenKey, &maiden_keys}}};
  int slot = 1;
  for (const auto& [file, index] : indexes) {
    const auto& [key, keys] = index;
    if (!dbf::Set_Index_To(dir + file, key, slot)) {
      EXPECT_TRUE(dbf::IndexOn(dir + file, key)) << file << " rebuilt";
      EXPECT_TRUE(dbf::Set_Index_To(dir + file, key, slot)) << file << " opens once rebuilt";
    } else {
      dbf::SET_ORDER_TO(slot);
      std::vector<std::string> walked;
      for (dbf::GoTop(); !dbf::Eof(); dbf::SKIP(1)) walked.push_back(key());
      std::vector<std::string> expected = *keys;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(walked, expected) << file << " accepted, so it is right";
      dbf::SET_ORDER_TO(0);
    }
    ++slot;
  }
  dbf::CloseAll();
  errors::ClearLastError();
  return names;
}

class DepositTablePowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockForTesting(&day_);
    toolkit::StartHeadlessScreen("");
    Manager().directory = dir_.path();
    OpenDepositTable();  // creates GTV.DBF and both indexes
    for (const char* name : {"Carol", "Alice", "Dave", "Bob", "Eve"}) {
      ASSERT_EQ(AppendDeposit(dir_.path(), name, "555", std::string("M") + name, "PW").outcome,
                AppendOutcome::kStored);
    }
    toolkit::AddKeys(" ");  // closes the result box
    ImportDeposits();
    dbf::CloseAll();
  }
  void TearDown() override {
    dbf::CloseAll();
    toolkit::StopScreen();
    SetClockForTesting(nullptr);
  }
  // Runs `operation` on the open table (both indexes open, as the manager
  // has them) and checks every cut: the table's names are `before` or
  // `after`, `after` once the operation has returned.
  void Sweep(const std::string& label, const std::function<void()>& operation,
             const std::vector<std::string>& after) {
    const std::vector<std::string> before = OpenTable(dir_.path());
    Manager().directory = dir_.path();
    OpenDepositTable();
    power_cut::SweepPowerCuts(
        label, dir_,
        [&] {
          operation();
          dbf::CloseAll();
        },
        [&](const std::string& picture, bool completed) {
          std::vector<std::string> names = OpenTable(picture);
          if (completed) {
            EXPECT_EQ(names, after);
          } else if (names != after) {
            EXPECT_EQ(names, before);
          }
        });
  }

  LocalTime day_{2024, 6, 15, 10, 0, 0, 0};
  TempDir dir_;
};

}  // namespace

// Table file 1: GTV.DBF opens. Table file 2: it holds its records as
// before the operation or as after it, and as after it once it returned.
// Index file 1: each index is right or refused (and then rebuilt), also
// under a disk that reorders the writes between two syncs.
TEST_F(DepositTablePowerCut, TableOpensOldOrNew_IndexesRightOrRefused) {
  const AddWaiting in_upw_dat = [this](const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      ASSERT_EQ(AppendDeposit(dir_.path(), name, "555", "M", "PW").outcome, AppendOutcome::kStored);
    }
  };
  for (const TablePowerCutCase& c : TablePowerCutCases()) {
    Sweep(
        c.label, [&] { c.operation(in_upw_dat); }, c.after);
  }
}

// Import 1: every deposit that was in UPW.DAT is in UPW.DAT or GTV.DBF.
// Import 2: it is in both only inside the window between the table's sync
// and the directory sync that makes UPW.DAT's erasure durable.
TEST_F(DepositTablePowerCut, EveryDepositInUpwDatOrTable_TwiceOnlyInTheWindow) {
  // A few keys go into the indexes one by one; many rewrite both whole;
  // thousands reach the table in more than one write.
  for (size_t deposits : {3u, 40u, 2100u}) {
    std::vector<std::string> arriving;
    for (size_t i = 0; i < deposits; ++i) {
      arriving.push_back("Newcomer" + std::to_string(deposits) + "x" + std::to_string(i));
      ASSERT_EQ(AppendDeposit(dir_.path(), arriving.back(), "555", "M", "PW").outcome,
                AppendOutcome::kStored);
    }
    const std::vector<std::string> table_before = OpenTable(dir_.path());
    Manager().directory = dir_.path();
    OpenDepositTable();
    size_t doubled = 0;
    const std::string label = "import of " + std::to_string(deposits) + " deposits";
    power_cut::SweepPowerCuts(
        label, dir_,
        [] {
          toolkit::AddKeys(" ");
          ImportDeposits();
          dbf::CloseAll();
        },
        [&](const std::string& picture, bool completed) {
          std::vector<std::string> table = OpenTable(picture);
          std::vector<std::string> waiting = WaitingDepositNames(picture);
          std::map<std::string, int> seen;
          for (const std::string& n : table) ++seen[n];
          for (const std::string& n : waiting) ++seen[n];
          bool twice = false;
          for (const std::string& name : arriving) {
            EXPECT_GE(seen[name], 1) << name << " lost";
            EXPECT_LE(seen[name], 2) << name;
            twice = twice || seen[name] == 2;
          }
          for (const std::string& n : table_before) EXPECT_EQ(seen[n], 1) << n;
          if (completed) {
            EXPECT_TRUE(waiting.empty());
          }
          if (twice) {
            ++doubled;
            // Inside the window: the table holds them all, and UPW.DAT too.
            EXPECT_EQ(table.size(), table_before.size() + deposits);
            EXPECT_EQ(waiting.size(), deposits);
            EXPECT_FALSE(completed);
          }
        });
    std::printf("[power cut] %s: %zu pictures inside the double-import window\n", label.c_str(),
                doubled);
  }
}

// Table file 1 at the first start: GTV.DBF is missing or opens, empty.
TEST(DepositTableCreationPowerCut, TableIsMissingOrOpens) {
  TempDir dir;
  toolkit::StartHeadlessScreen("");
  power_cut::SweepPowerCuts(
      "first start's GTV.DBF", dir, [&] { CreateDepositTable(dir / "GTV.DBF"); },
      [&](const std::string& picture, bool completed) {
        if (!completed && !std::filesystem::exists(picture + "GTV.DBF")) return;
        EXPECT_TRUE(OpenTable(picture).empty());
      });
  toolkit::StopScreen();
}
