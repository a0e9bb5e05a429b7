/*
 * Queues two deposits in UPW.DAT with AppendDeposit, then has ImportDeposits move them into the
 * open table and remove the queue file. A second import must then add nothing. Both steps share
 * one temporary directory, and the records are read back through the manager's global record
 * buffer.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "platform/base/clock.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"
#include "shared/deposit_file.h"
#include "tests/unit/support/temp_dir.h"

// The foundation's writer and the manager's import, on the headless screen.
TEST(ManagerImport, DepositsFromAppendDepositArriveOnceInTheTable) {
  TempDir dir;
  LocalTime day{2024, 6, 15, 10, 0, 0, 0};
  // Pins the date stamped on the deposits, so the entry date below comes out as 06/15/24.
  SetClockForTesting(&day);
  Manager().directory = dir.path();
  toolkit::StartHeadlessScreen(" ");  // the key that closes the result box

  OpenDepositTable();
  ASSERT_EQ(dbf::RecCount(), 0);
  ASSERT_EQ(AppendDeposit(dir.path(), "MARY ANN O'HARA", "555 1234", "smith_jones", "pw").outcome,
            AppendOutcome::kStored);
  ASSERT_EQ(AppendDeposit(dir.path(), "li wei", "", "CHEN", "Secret").outcome,
            AppendOutcome::kStored);
  ImportDeposits();

  EXPECT_FALSE(std::filesystem::exists(dir / "UPW.DAT"));
  ASSERT_EQ(dbf::RecCount(), 2);
  using namespace table_record;
  dbf::SET_ORDER_TO(0);
  ASSERT_TRUE(dbf::GO(1));
  // A reference to the shared buffer: after GO(2) the same r shows the second record.
  const TableRecord& r = Manager().record;
  // Fields come back blank-padded to full width: 15 characters plus 20 blanks fill NAME's 35.
  EXPECT_EQ(FieldText(r, kName), "Mary Ann O'hara" + std::string(20, ' '));
  // The underscore typed in smith_jones arrives as a blank.
  EXPECT_EQ(FieldText(r, kMaiden), "SMITH JONES    ");
  EXPECT_EQ(FieldText(r, kPassword), "PW" + std::string(13, ' '));
  EXPECT_EQ(FieldText(r, kEntryDate), "06/15/24");
  ASSERT_TRUE(dbf::GO(2));
  EXPECT_EQ(FieldText(r, kName).substr(0, 6), "Li Wei");

  // Nothing left to import: the error box, and the table stays as it is.
  toolkit::AddKeys(" ");
  ImportDeposits();
  EXPECT_EQ(dbf::RecCount(), 2);

  dbf::CloseAll();
  toolkit::StopScreen();
  SetClockForTesting(nullptr);
}
