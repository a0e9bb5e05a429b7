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
#include <utility>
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
#include "platform/base/settings.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "vault/sealed_deposit.h"
#include "vault/secret.h"

namespace {

constexpr int kLockNotGranted = 162;
constexpr size_t kSize = vault::kSealedDepositSize;
// The files are read this many records at a time, so that one of any size
// (a flood from a member of the BBS's group, a sparse file) is never held
// whole.
constexpr size_t kRecordsPerPiece = 4096;

std::string SealedPath() { return ManagerFile("UPW.SEA"); }

// Zero when its first byte is and every byte equals the one before it.
bool AllZero(const uint8_t* record, size_t size) {
  return record[0] == 0 && std::memcmp(record, record + 1, size - 1) == 0;
}

// Opens UPW.SEA under its lock; 0, kFileNotFound when there is none, or
// the error.
int OpenSealedFile(DepositFile& sea, long wait_ms) { return sea.Open(SealedPath(), wait_ms); }

// Erases a file whose records are now kept elsewhere, or empties it so
// that they are not taken twice.
int EraseTakenFile(DepositFile& file, const std::string& name, SealedImportResult& result) {
  if (int err = file.Erase()) {
    if (file.Empty() != 0) {
      result.problem = name + " could be neither erased nor emptied";
      return err;
    }
  }
  return 0;
}

SealedImportResult Failed(SealedImportResult result, int error, std::string problem) {
  result.error = error;
  result.problem = std::move(problem);
  return result;
}

// The vault's public key, for sealing plain deposits without the password:
// only where the door would trust it, and only when it is the key GTV.VLT
// was sealed to (a key someone put in its place would get them).
bool VaultPublicKey(vault::PublicKey& key, std::string& problem) {
  const std::string table = dos::ResolvePath(ManagerFile("GTV.VLT"));
  struct stat st;
  const uid_t sysop = lstat(table.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_uid : 0;
  vault::PublicKeyRead read = vault::ReadTrustedPublicKey(settings::VaultPublicKeyPath(), sysop);
  if (!read.ok) {
    problem = read.problem;
    return false;
  }
  const VaultTableSummary summary = SummarizeVaultTable();
  if (summary.error != 0) {
    problem = summary.problem;
    return false;
  }
  if (summary.key_id != read.id) {
    problem = settings::VaultPublicKeyPath() + " is not the key " + ManagerFile("GTV.VLT") +
              " is sealed under";
    return false;
  }
  key = read.key;
  return true;
}

// Keeps an opened deposit's record, growing `records` without leaving a
// copy of the earlier ones in freed memory.
void KeepRecord(std::vector<TableRecord>& records, const TableRecord& record) {
  if (records.size() == records.capacity()) {
    std::vector<TableRecord> larger;
    larger.reserve(std::max<size_t>(kRecordsPerPiece, records.capacity() * 2));
    larger.insert(larger.end(), records.begin(), records.end());
    if (!records.empty()) sodium_memzero(records.data(), records.size() * sizeof(TableRecord));
    records.swap(larger);
  }
  records.push_back(record);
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
  if (err != 0) return Failed(result, err, "Unable to open UPW.SEA");
  if ((err = sea.CheckErasable()) != 0) {
    return Failed(result, err, "UPW.SEA cannot be read or erased here");
  }
  // Until its commit, a failure puts PENDING.SEA back as it was.
  RecordAppend pending(VaultFile("PENDING.SEA"), kSize);
  std::vector<uint8_t> piece;
  for (;;) {
    if ((err = sea.ReadRecordBytes(piece, kSize, kRecordsPerPiece)) != 0) {
      return Failed(result, err, "UPW.SEA cannot be read or erased here");
    }
    if (piece.empty()) break;
    // Records of zeros (what a power cut leaves, or a group member's
    // flood) hold no deposit: the Append passes them over, and they are
    // not moved into the sysop's directory either.
    size_t kept = 0;
    for (size_t at = 0; at < piece.size(); at += kSize) {
      if (AllZero(piece.data() + at, kSize)) continue;
      if (kept != at) std::memmove(piece.data() + kept, piece.data() + at, kSize);
      kept += kSize;
    }
    if (AppendResult added = pending.Add(piece.data(), kept);
        added.outcome != AppendOutcome::kStored) {
      return Failed(result, added.error, "Cannot write " + VaultFile("PENDING.SEA"));
    }
  }
  result.dropped_bytes = sea.dropped_bytes();
  if (AppendResult kept = pending.Commit(); kept.outcome != AppendOutcome::kStored) {
    return Failed(result, kept.error, "Cannot write " + VaultFile("PENDING.SEA"));
  }
  result.moved = static_cast<long>(pending.records_added());
  result.error = EraseTakenFile(sea, "UPW.SEA", result);
  return result;
}

SealedImportResult SealPlainDeposits(long wait_ms) {
  SealedImportResult result;
  DepositFile upw;
  int err = upw.Open(ManagerFile("UPW.DAT"), wait_ms);
  if (err == dos::kFileNotFound) return result;
  if (err != 0) return Failed(result, err, "Unable to open UPW.DAT");
  if (long long whole = upw.WholeRecords(); whole < 0) {
    return Failed(result, static_cast<int>(-whole), "UPW.DAT cannot be read");
  }
  result.dropped_bytes = upw.dropped_bytes();
  result.zero_records = upw.zero_records();
  if ((err = upw.CheckErasable()) != 0) {
    return Failed(result, err, "UPW.DAT cannot be erased here");
  }
  vault::PublicKey key;
  std::string problem;
  if (!VaultPublicKey(key, problem)) return Failed(result, dos::kAccessDenied, problem);
  RecordAppend pending(VaultFile("PENDING.SEA"), kSize);
  std::vector<DepositFields> block;
  std::vector<uint8_t> sealed;
  for (;;) {
    err = upw.ReadBlock(block, kRecordsPerPiece);
    sealed.clear();
    for (DepositFields& fields : block) {
      const vault::SealedDeposit record = vault::SealDeposit(key, fields, "");
      sealed.insert(sealed.end(), record.begin(), record.end());
      secret::Wipe(fields.name);
      secret::Wipe(fields.voice);
      secret::Wipe(fields.maiden);
      secret::Wipe(fields.password);
    }
    if (err != 0) return Failed(result, err, "UPW.DAT cannot be read");
    if (block.empty()) break;
    if (AppendResult added = pending.Add(sealed.data(), sealed.size());
        added.outcome != AppendOutcome::kStored) {
      return Failed(result, added.error, "Cannot write " + VaultFile("PENDING.SEA"));
    }
  }
  if (AppendResult kept = pending.Commit(); kept.outcome != AppendOutcome::kStored) {
    return Failed(result, kept.error, "Cannot write " + VaultFile("PENDING.SEA"));
  }
  result.moved = result.plain = static_cast<long>(pending.records_added());
  result.error = EraseTakenFile(upw, "UPW.DAT", result);
  return result;
}

SealedImportResult AppendSealedDeposits(long wait_ms) {
  SealedImportResult result;
  // UPW.SEA's lock first, as cron's move takes them. PENDING.SEA stays
  // locked until it is erased, so that a move meanwhile waits rather than
  // adding records that would go with it.
  DepositFile sea;
  int err = OpenSealedFile(sea, wait_ms);
  const bool have_sea = err == 0;
  if (err != 0 && err != dos::kFileNotFound) return Failed(result, err, "Unable to open UPW.SEA");
  if (have_sea && (err = sea.CheckErasable()) != 0) {
    return Failed(result, err, "UPW.SEA cannot be read or erased here");
  }
  DepositFile pending;
  err = pending.Open(VaultFile("PENDING.SEA"), wait_ms);
  const bool have_pending = err == 0;
  if (err != 0 && err != dos::kFileNotFound) {
    return Failed(result, err, "Cannot read " + VaultFile("PENDING.SEA"));
  }
  if (have_pending && (err = pending.CheckErasable()) != 0) {
    return Failed(result, err, "Cannot erase " + VaultFile("PENDING.SEA"));
  }

  // Each piece opened as it is read (PENDING.SEA's records first): the
  // deposits kept as the table's records, which the table takes in one go
  // below; the refused ones kept in REFUSED.SEA, synced before the table is
  // written and the files they came from go (a failed write of REFUSED.SEA
  // is taken back, and nothing is added).
  std::vector<TableRecord> opened;
  auto wipe_opened = [&opened] {
    if (!opened.empty()) sodium_memzero(opened.data(), opened.size() * sizeof(TableRecord));
  };
  RecordAppend refused(VaultFile("REFUSED.SEA"), kSize);
  const vault::DepositOpener opener(Vault().secrets);
  const DateOrder date_order = dbf::CurrentDateOrder();
  long retired_seen = 0;
  std::vector<uint8_t> piece, refused_piece;
  for (DepositFile* file : {&pending, &sea}) {
    if (file == &pending ? !have_pending : !have_sea) continue;
    const std::string name = file == &pending ? VaultFile("PENDING.SEA") : "UPW.SEA";
    for (;;) {
      if ((err = file->ReadRecordBytes(piece, kSize, kRecordsPerPiece)) != 0) {
        wipe_opened();
        return Failed(result, err, "Cannot read " + name);
      }
      if (piece.empty()) break;
      refused_piece.clear();
      for (size_t at = 0; at < piece.size(); at += kSize) {
        const uint8_t* record = piece.data() + at;
        if (Vault().secrets.has_retired &&
            vault::KeyIdOfSealedDeposit(record) == Vault().secrets.retired_id)
          ++retired_seen;
        vault::OpenedDeposit deposit;
        switch (opener.Open(record, deposit)) {
          case vault::SealedDepositState::kOpened: {
            TableRecord mapped = MapDeposit(deposit.fields, date_order);
            KeepRecord(opened, mapped);
            sodium_memzero(mapped.data(), mapped.size());
            break;
          }
          case vault::SealedDepositState::kZero: ++result.zero_records; break;
          default: refused_piece.insert(refused_piece.end(), record, record + kSize);
        }
        secret::Wipe(deposit.fields.name);
        secret::Wipe(deposit.fields.voice);
        secret::Wipe(deposit.fields.maiden);
        secret::Wipe(deposit.fields.password);
      }
      if (AppendResult kept = refused.Add(refused_piece.data(), refused_piece.size());
          kept.outcome != AppendOutcome::kStored) {
        wipe_opened();
        return Failed(result, kept.error, "Cannot write " + VaultFile("REFUSED.SEA"));
      }
    }
  }
  if (have_sea) result.dropped_bytes = sea.dropped_bytes();
  if (AppendResult kept = refused.Commit(); kept.outcome != AppendOutcome::kStored) {
    wipe_opened();
    return Failed(result, kept.error, "Cannot write " + VaultFile("REFUSED.SEA"));
  }
  result.refused = static_cast<long>(refused.records_added());
  dbf::Select(1);
  auto fill = [&](long i, std::span<uint8_t> record) {
    const TableRecord& mapped = opened[static_cast<size_t>(i)];
    std::memcpy(record.data(), mapped.data(), std::min(record.size(), mapped.size()));
    return true;
  };
  const long n = static_cast<long>(opened.size());
  const bool appended = dbf::AppendAllOrNone(n, fill);
  wipe_opened();
  if (!appended) {
    return Failed(result, errors::LastError(), "The sealed table could not be written");
  }
  result.added = n;
  if (have_sea && (result.error = EraseTakenFile(sea, "UPW.SEA", result)) != 0) return result;
  if (have_pending && (result.error = EraseTakenFile(pending, "PENDING.SEA", result)) != 0) {
    return result;
  }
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

bool AppendSealedDepositsShown(SealedImportResult& result) {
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
      return false;
    }
  }
  struct stat st;
  if (err == dos::kFileNotFound && stat(VaultFile("PENDING.SEA").c_str(), &st) != 0 &&
      !dos::Exists(ManagerFile("UPW.DAT"))) {
    ErrorBox("Unable to open UPW.SEA...");
    return false;
  }
  toolkit::ShowBox("Appending Data....");
  toolkit::Delay(1000);
  result = AppendSealedDeposits(DepositLockWaitMs());
  if (result.error != 0) {
    toolkit::CloseBox();
    ErrorBox(toolkit::BoxText()
                 .SystemText(result.problem)
                 .Markup("; (error " + std::to_string(result.error) + ")"));
    return false;
  }
  return true;
}
