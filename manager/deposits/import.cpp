#include "manager/deposits/import.h"

#include <string>
#include <vector>

#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/import_mapping.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "shared/deposit_file.h"

void ImportDeposits() {
  DepositFile upw;
  if (upw.Open(ManagerFile("UPW.DAT")) != 0) {
    ErrorBox("Unable to open UPW.DAT...");
    return;
  }
  toolkit::ShowBox("Appending Data....");
  toolkit::Delay(1000);

  long added = 0;
  if (int err = AppendWaitingDeposits(upw, added)) {
    EndOnFileError(err, "Cannot read or erase " + ManagerFile("UPW.DAT") + " [ImportDeposits]");
  }
  toolkit::CloseBox();
  ResultBox(std::to_string(added) + " record(s) added...");
}

int AppendWaitingDeposits(DepositFile& upw, long& added) {
  std::vector<DepositFields> deposits;
  if (int err = upw.ReadAll(deposits)) return err;
  std::string pattern = TableDatePattern();
  ManagerState& state = Manager();
  dbf::Select(1);
  // All in one go: the records in one write, the keys into both indexes at
  // once (a large import rewrites them balanced, whatever the order of the
  // names).
  added = static_cast<long>(deposits.size());
  dbf::AppendMany(
      added, [&](long i) { state.record = MapDeposit(deposits[static_cast<size_t>(i)], pattern); });
  // The new records are counted on disk before their only other copy goes.
  dbf::FlushFile();
  return upw.Erase();
}
