#include "manager/deposits/import.h"

#include <string>
#include <vector>

#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/import_mapping.h"
#include "platform/toolkit/error_handler.h"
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

  ImportResult result = AppendWaitingDeposits(upw);
  toolkit::CloseBox();
  switch (result.failure) {
    case ImportResult::Failure::kNone: break;
    case ImportResult::Failure::kNotErasable:
      ErrorBox("UPW.DAT cannot be erased here;nothing was added...");
      return;
    case ImportResult::Failure::kEmptied:
      ErrorBox("Unable to erase UPW.DAT;it was emptied instead...");
      break;
    case ImportResult::Failure::kRead:
    case ImportResult::Failure::kTable:
    case ImportResult::Failure::kNotErased:
      EndOnFileError(result.error,
                     "Cannot read or erase " + ManagerFile("UPW.DAT") + " [ImportDeposits]");
  }
  ResultBox(std::to_string(result.added) + " record(s) added...");
}

ImportResult AppendWaitingDeposits(DepositFile& upw) {
  ImportResult result;
  std::vector<DepositFields> deposits;
  if (int err = upw.ReadAll(deposits)) {
    result.failure = ImportResult::Failure::kRead;
    result.error = err;
    return result;
  }
  result.dropped_bytes = upw.dropped_bytes();
  // Deposits added and then left in a file that cannot be erased would
  // come in again at every import.
  if (int err = upw.CheckErasable()) {
    result.failure = ImportResult::Failure::kNotErasable;
    result.error = err;
    return result;
  }
  std::string pattern = TableDatePattern();
  ManagerState& state = Manager();
  dbf::Select(1);
  // All in one go: the records in one write, the keys into both indexes at
  // once (a large import rewrites them balanced, whatever the order of the
  // names). The new records are counted on disk before their only other
  // copy goes; should a write fail, the table is as it was.
  const long n = static_cast<long>(deposits.size());
  if (!dbf::AppendAllOrNone(n, [&](long i) {
        state.record = MapDeposit(deposits[static_cast<size_t>(i)], pattern);
      })) {
    result.failure = ImportResult::Failure::kTable;
    result.error = toolkit::LastError();
    return result;
  }
  result.added = n;
  if (int err = upw.Erase()) {
    result.error = err;
    result.empty_error = upw.Empty();
    result.failure = result.empty_error == 0 ? ImportResult::Failure::kEmptied
                                             : ImportResult::Failure::kNotErased;
  }
  return result;
}
