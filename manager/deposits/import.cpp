#include "manager/deposits/import.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_keys.h"
#include "manager/deposits/import_mapping.h"
#include "manager/deposits/sealed_import.h"
#include "platform/base/error_handler.h"
#include "platform/base/io_error.h"
#include "platform/base/secret_memory.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "shared/deposit_file.h"

namespace {

// UPW.DAT is read a block of deposits at a time, so that a large file is
// never held whole. All in one go: the records in one write, the keys into
// both indexes at once (a large import rewrites them balanced, whatever the
// order of the names). The new records are counted on disk before their
// only other copy goes; should a read or a write fail, the table is as it
// was.
constexpr size_t kDepositsPerBlock = 4096;

// The next block of `upw` into `block` once `next` has passed its end;
// false (reported, `read_error` set) when it cannot be read or has ended
// before the count.
template <typename Record>
bool Refill(DepositFile& upw, std::vector<Record>& block, size_t& next, int& read_error,
            int (DepositFile::*read)(std::vector<Record>&, size_t)) {
  if (next < block.size()) return true;
  next = 0;
  read_error = (upw.*read)(block, kDepositsPerBlock);
  if (read_error == 0 && block.empty()) read_error = dos::kDiskReadError;
  if (read_error == 0) return true;
  errors::ReportError(read_error, "Cannot read " + ManagerFile("UPW.DAT"));
  return false;
}

bool AppendStoredDeposits(DepositFile& upw, long n, int& read_error) {
  std::vector<DepositRecord> block;
  size_t next = 0;
  DepositDates dates(dbf::CurrentDateOrder());
  auto fill = [&](long, const dbf::StoredRecord& slots) {
    if (!Refill(upw, block, next, read_error, &DepositFile::ReadRecords)) return false;
    StoreDeposit(block[next++], dates, slots.record);
    if (!slots.keys[0].empty())
      WriteNameKey(slots.record.data(), slots.record_number, slots.keys[0]);
    if (!slots.keys[1].empty())
      WriteMaidenKey(slots.record.data(), slots.record_number, slots.keys[1]);
    return true;
  };
  const bool appended = dbf::AppendStoredAllOrNone(n, fill);
  secret::Wipe(block.data(), block.size() * sizeof(DepositRecord));
  return appended;
}

// Any other table: each deposit mapped to the record variable, which the
// table stores by its own fields.
bool AppendMappedDeposits(DepositFile& upw, long n, int& read_error) {
  const DateOrder date_order = dbf::CurrentDateOrder();
  std::vector<DepositFields> block;
  size_t next = 0;
  // The deposits read are plain: gone from memory once in the table.
  auto wipe_block = [&block] {
    for (DepositFields& d : block) {
      secret::Wipe(d.password);
      secret::Wipe(d.maiden);
    }
  };
  auto fill = [&](long, std::span<uint8_t> record) {
    if (next == block.size()) wipe_block();
    if (!Refill(upw, block, next, read_error, &DepositFile::ReadBlock)) return false;
    TableRecord mapped = MapDeposit(block[next++], date_order);
    std::memcpy(record.data(), mapped.data(), std::min(record.size(), mapped.size()));
    secret::Wipe(mapped.data(), mapped.size());
    return true;
  };
  const bool appended = dbf::AppendAllOrNone(n, fill);
  wipe_block();
  return appended;
}

// The Append while the bank is sealed: the sealed deposits, then those of
// a plain UPW.DAT beside the bank (a door of before the vault, a restored
// backup), which go into the sealed table too; the file is then erased
// under its lock as by the plain import, so that no plain copy stays where
// the BBS's group can read it.
void ImportBesideSealedBank() {
  SealedImportResult sealed;
  if (!AppendSealedDepositsShown(sealed)) return;
  ImportResult plain;
  DepositFile upw;
  const int opened = upw.Open(ManagerFile("UPW.DAT"), DepositLockWaitMs());
  const bool have_plain = opened == 0;
  if (have_plain) plain = AppendWaitingDeposits(upw);
  toolkit::CloseBox();
  using Failure = ImportResult::Failure;
  switch (plain.failure) {
    case Failure::kNone:
    case Failure::kEmptied: break;
    case Failure::kNotErasable:
      ErrorBox(std::to_string(sealed.added) +
               " record(s) added...;UPW.DAT cannot be erased here: its plain deposits were not "
               "added...");
      return;
    case Failure::kRead:
    case Failure::kTable:
    case Failure::kNotErased:
      EndOnFileError(plain.error,
                     "Cannot read or erase " + ManagerFile("UPW.DAT") + " [ImportDeposits]");
  }
  std::string text = std::to_string(sealed.added + plain.added) + " record(s) added...";
  if (sealed.refused > 0) text += ";" + RefusedLine(sealed.refused);
  if (have_plain) text += ";" + std::to_string(plain.added) + " of them from the plain UPW.DAT";
  if (plain.failure == Failure::kEmptied) text += ";Unable to erase UPW.DAT: it was emptied";
  if (opened != 0 && opened != dos::kFileNotFound) {
    text += ";UPW.DAT could not be opened (error " + std::to_string(opened) +
            "): its plain deposits wait";
  }
  ResultBox(text);
}

}  // namespace

bool ImportStoresDepositsDirectly() {
  const std::vector<dbf::FieldDef> fields = dbf::TableFields();
  if (fields.size() != table_record::kFieldCount) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const table_record::FieldDefinition& wanted = table_record::kFieldDefinitions[i];
    if (fields[i].name != wanted.name || fields[i].type != wanted.type ||
        fields[i].length != wanted.length || fields[i].decimals != 0)
      return false;
  }
  const int name_key = dbf::IndexKeyLength(1), maiden_key = dbf::IndexKeyLength(2);
  if ((name_key != 0 && name_key != static_cast<int>(kNameKeyLength)) ||
      (maiden_key != 0 && maiden_key != static_cast<int>(kMaidenKeyLength)))
    return false;
  for (int slot = 3; slot <= dbf::kIndexSlots; ++slot) {
    if (dbf::IndexKeyLength(slot) != 0) return false;
  }
  return true;
}

// A door appending a deposit holds UPW.DAT's lock for a moment; one that is
// stuck must not hold the sysop forever, so the wait is as long as a door's.
void ImportDeposits() {
  if (Vault().open) {
    ImportBesideSealedBank();
    return;
  }
  DepositFile upw;
  const std::string path = ManagerFile("UPW.DAT");
  int err = upw.Open(path, 0);
  if (err == dos::kLockNotGranted) {
    toolkit::ShowBox("UPW.DAT is in use by a door, waiting....");
    err = upw.Open(path, DepositLockWaitMs());
    toolkit::CloseBox();
    if (err == dos::kLockNotGranted) {
      ErrorBox("UPW.DAT is in use by another program;Try the Append again later.");
      return;
    }
  }
  if (err != 0) {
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
  const long long count = upw.WholeRecords();
  if (count < 0) {
    result.failure = ImportResult::Failure::kRead;
    result.error = static_cast<int>(-count);
    return result;
  }
  result.dropped_bytes = upw.dropped_bytes();
  result.zero_records = upw.zero_records();
  // Deposits added and then left in a file that cannot be erased would
  // come in again at every import.
  if (int err = upw.CheckErasable()) {
    result.failure = ImportResult::Failure::kNotErasable;
    result.error = err;
    return result;
  }
  dbf::Select(1);
  const long n = static_cast<long>(count);
  int read_error = 0;
  const bool appended = ImportStoresDepositsDirectly() ? AppendStoredDeposits(upw, n, read_error)
                                                       : AppendMappedDeposits(upw, n, read_error);
  if (!appended) {
    result.failure = read_error != 0 ? ImportResult::Failure::kRead : ImportResult::Failure::kTable;
    result.error = read_error != 0 ? read_error : errors::LastError();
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
