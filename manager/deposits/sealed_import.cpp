#include "manager/deposits/sealed_import.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/import_mapping.h"
#include "platform/base/dos_file.h"
#include "platform/base/error_handler.h"
#include "platform/base/file_replacement.h"
#include "platform/base/io_error.h"
#include "platform/base/secret_memory.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "vault/sealed_deposit.h"
#include "vault/secret.h"

namespace {

constexpr int kLockNotGranted = 162;
constexpr size_t kSize = vault::kSealedDepositSize;

std::string SealedPath() { return ManagerFile("UPW.SEA"); }

// The whole records of a file of the key directory (none when missing).
int ReadRecordsOf(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  DepositFile file;
  int err = file.Open(path, 0);
  if (err == dos::kFileNotFound) return 0;
  if (err == 0) err = file.ReadWholeRecords(bytes, kSize);
  file.Close();
  return err;
}

// Opens UPW.SEA under its lock; 0, kFileNotFound when there is none, or
// the error.
int OpenSealedFile(DepositFile& sea, long wait_ms) { return sea.Open(SealedPath(), wait_ms); }

int EraseSealedFile(DepositFile& sea, SealedImportResult& result) {
  if (int err = sea.Erase()) {
    if (sea.Empty() != 0) {
      result.problem = "UPW.SEA could be neither erased nor emptied";
      return err;
    }
  }
  return 0;
}

}  // namespace

std::string RefusedLine(long refused) {
  if (refused == 0) return "";
  return std::to_string(refused) + " deposit(s) refused: altered, or sealed to another key";
}

SealedImportResult MoveSealedDeposits(long wait_ms) {
  SealedImportResult result;
  DepositFile sea;
  int err = OpenSealedFile(sea, wait_ms);
  if (err == dos::kFileNotFound) return result;
  if (err != 0) {
    result.error = err;
    result.problem = "Unable to open UPW.SEA";
    return result;
  }
  std::vector<uint8_t> records;
  if ((err = sea.ReadWholeRecords(records, kSize)) != 0 || (err = sea.CheckErasable()) != 0) {
    result.error = err;
    result.problem = "UPW.SEA cannot be read or erased here";
    return result;
  }
  result.dropped_bytes = sea.dropped_bytes();
  // Records of zeros (what a power cut leaves, or a group member's flood)
  // hold no deposit: the Append passes them over, and they are not moved
  // into the sysop's directory either.
  size_t kept = 0;
  for (size_t at = 0; at + kSize <= records.size(); at += kSize) {
    const auto record = records.begin() + static_cast<long>(at);
    if (std::all_of(record, record + kSize, [](uint8_t b) { return b == 0; })) continue;
    if (kept != at) std::memmove(records.data() + kept, records.data() + at, kSize);
    kept += kSize;
  }
  records.resize(kept);
  if (!records.empty()) {
    AppendResult moved =
        AppendFixedRecord(VaultFile("PENDING.SEA"), records.data(), records.size(), kSize);
    if (moved.outcome != AppendOutcome::kStored) {
      result.error = moved.error;
      result.problem = "Cannot write " + VaultFile("PENDING.SEA");
      return result;
    }
  }
  result.moved = static_cast<long>(records.size() / kSize);
  result.error = EraseSealedFile(sea, result);
  return result;
}

SealedImportResult AppendSealedDeposits(long wait_ms) {
  SealedImportResult result;
  std::vector<uint8_t> records;
  if (int err = ReadRecordsOf(VaultFile("PENDING.SEA"), records)) {
    result.error = err;
    result.problem = "Cannot read " + VaultFile("PENDING.SEA");
    return result;
  }
  DepositFile sea;
  int err = OpenSealedFile(sea, wait_ms);
  const bool have_sea = err == 0;
  if (err != 0 && err != dos::kFileNotFound) {
    result.error = err;
    result.problem = "Unable to open UPW.SEA";
    return result;
  }
  if (have_sea) {
    std::vector<uint8_t> waiting;
    if ((err = sea.ReadWholeRecords(waiting, kSize)) != 0 || (err = sea.CheckErasable()) != 0) {
      result.error = err;
      result.problem = "UPW.SEA cannot be read or erased here";
      return result;
    }
    result.dropped_bytes = sea.dropped_bytes();
    records.insert(records.end(), waiting.begin(), waiting.end());
  }

  std::vector<DepositFields> opened;
  std::vector<uint8_t> refused;
  const vault::DepositOpener opener(Vault().secrets);
  long retired_seen = 0;
  for (size_t at = 0; at < records.size(); at += kSize) {
    if (Vault().secrets.has_retired &&
        vault::KeyIdOfSealedDeposit(records.data() + at) == Vault().secrets.retired_id)
      ++retired_seen;
    vault::OpenedDeposit deposit;
    switch (opener.Open(records.data() + at, deposit)) {
      case vault::SealedDepositState::kOpened: opened.push_back(std::move(deposit.fields)); break;
      case vault::SealedDepositState::kZero: ++result.zero_records; break;
      default: refused.insert(refused.end(), records.begin() + at, records.begin() + at + kSize);
    }
  }
  // The refused records are kept before the file they came from goes.
  if (!refused.empty()) {
    AppendResult kept =
        AppendFixedRecord(VaultFile("REFUSED.SEA"), refused.data(), refused.size(), kSize);
    if (kept.outcome != AppendOutcome::kStored) {
      result.error = kept.error;
      result.problem = "Cannot write " + VaultFile("REFUSED.SEA");
      return result;
    }
    result.refused = static_cast<long>(refused.size() / kSize);
  }
  const DateOrder date_order = dbf::CurrentDateOrder();
  dbf::Select(1);
  size_t next = 0;
  auto fill = [&](long, std::span<uint8_t> record) {
    const TableRecord mapped = MapDeposit(opened[next++], date_order);
    std::memcpy(record.data(), mapped.data(), std::min(record.size(), mapped.size()));
    return true;
  };
  const long n = static_cast<long>(opened.size());
  const bool appended = dbf::AppendAllOrNone(n, fill);
  for (DepositFields& f : opened) {
    secret::Wipe(f.name);
    secret::Wipe(f.voice);
    secret::Wipe(f.maiden);
    secret::Wipe(f.password);
  }
  if (!appended) {
    result.error = errors::LastError();
    result.problem = "The sealed table could not be written";
    return result;
  }
  result.added = n;
  if (have_sea && (result.error = EraseSealedFile(sea, result)) != 0) return result;
  if (dos::Remove(VaultFile("PENDING.SEA")) == 0) dos::SyncDirectoryOf(VaultFile("PENDING.SEA"));
  // No deposit waited for the key a rotation retired: it goes.
  vault::VaultSecrets& secrets = Vault().secrets;
  if (secrets.has_retired && retired_seen == 0) {
    secrets.has_retired = false;
    sodium_memzero(secrets.retired_key.data(), 32);
    sodium_memzero(secrets.retired_table_key.data(), 32);
    secrets.retired_id = {};
    if (int err = Vault().Persist()) {
      result.error = err;
      result.problem = "The vault's key could not be written";
    }
  }
  return result;
}

void ImportSealedDeposits() {
  DepositFile probe;
  int err = probe.Open(SealedPath(), 0);
  probe.Close();
  if (err == kLockNotGranted) {
    toolkit::ShowBox("UPW.SEA is in use by a door, waiting....");
    err = probe.Open(SealedPath(), DepositLockWaitMs());
    probe.Close();
    toolkit::CloseBox();
    if (err == kLockNotGranted) {
      ErrorBox("UPW.SEA is in use by another program;Try the Append again later.");
      return;
    }
  }
  struct stat st;
  if (err == dos::kFileNotFound && stat(VaultFile("PENDING.SEA").c_str(), &st) != 0) {
    ErrorBox("Unable to open UPW.SEA...");
    return;
  }
  toolkit::ShowBox("Appending Data....");
  toolkit::Delay(1000);
  SealedImportResult result = AppendSealedDeposits(DepositLockWaitMs());
  toolkit::CloseBox();
  if (result.error != 0) {
    ErrorBox(toolkit::BoxText()
                 .SystemText(result.problem)
                 .Markup("; (error " + std::to_string(result.error) + ")"));
    return;
  }
  std::string text = std::to_string(result.added) + " record(s) added...";
  if (result.refused > 0) text += ";" + RefusedLine(result.refused);
  ResultBox(text);
}
