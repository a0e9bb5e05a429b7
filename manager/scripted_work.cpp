#include "manager/scripted_work.h"

#include <cstdio>
#include <string>
#include <vector>

#include "manager/bank_start.h"
#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "manager/deposits/sealed_import.h"
#include "platform/base/dos_file.h"
#include "platform/base/error_handler.h"
#include "platform/toolkit/screen_session.h"
#include "shared/deposit_file.h"

namespace {

// A loud error (the table's, an index's, the lock's) as one
// line on standard error; the handler then ends with the code.
void ShowErrorOnStderr(const errors::ErrorReport& report) {
  std::fprintf(stderr, "gtv: %s\n", errors::ErrorSummaryLine(report).c_str());
  std::fflush(stderr);
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Complain(const std::string& line) {
  std::fprintf(stderr, "gtv: %s\n", line.c_str());
  std::fflush(stderr);
}

// What every scripted command starts with: no terminal (the headless
// screen stands in, so nothing reaches the terminal), errors on stderr,
// the directory's lock, private files.
void StartScripted() {
  toolkit::StartHeadlessScreen();
  errors::SetErrorDisplay(ShowErrorOnStderr);
  CloseTableOnEveryEnd();
  ClaimBankDirectory();
}

// The plain bank's table is there; false (and said) when not.
bool HaveTable() {
  if (dos::Exists(ManagerFile("GTV.DBF"))) return true;
  if (std::string missing = MissingVaultTable(); !missing.empty()) {
    Complain(missing);
    return false;
  }
  Complain(ManagerFile("GTV.DBF") + " not found: start gtv once to set up the bank.");
  return false;
}

std::string IndexName(int slot) { return slot == 1 ? "PNAME.IND" : "PMAID.IND"; }

std::string ErrorText(int code) {
  return errors::ErrorCodeText(code) + " (error " + std::to_string(code) + ")";
}

// Every index that could not be opened, by name, with the error number and
// the record the table stood on; never the table layer's message, which may
// quote a key (a name, a maiden name) into the cron mail.
std::string DescribeFailures(const std::vector<IndexOpenFailure>& failures) {
  std::string text;
  for (const IndexOpenFailure& f : failures) {
    if (!text.empty()) text += "; ";
    text += f.file + ": ";
    if (f.code == errors::kInvalidSize) {
      text += "its keys do not have the length of the key of record " + std::to_string(f.record) +
              " (error " + std::to_string(f.code) + ")";
    } else {
      text += ErrorText(f.code);
    }
  }
  return text;
}

// A header that counts other than the whole records the file holds (a run
// that ended without a flush, a file cut short) is corrected at the next
// flush; the table already counts what is there. True when it differs.
bool NoteTableCount() {
  const long header = dbf::HeaderRecCount();
  const long whole = dbf::RecCount();
  if (header == whole) return false;
  Say("GTV.DBF: the header counts " + std::to_string(header) + " record(s), the file holds " +
      std::to_string(whole) + ": the header is set to " + std::to_string(whole) + ".");
  return true;
}

void Finish() {
  dbf::CloseAll();
  toolkit::StopScreen();
}

// A plain UPW.DAT beside a sealed bank (a door of before the vault, or a
// restored backup) is read by the BBS's group: said by --check, which
// changes nothing; the next --import or Append takes it.
void TellOfPlainDeposits() {
  if (!dos::Exists(ManagerFile("UPW.DAT"))) return;
  Complain(ManagerFile("UPW.DAT") +
           " holds plain deposits beside the sealed bank (a door of before the vault, or a "
           "restored backup), and the BBS's group can read them: gtv --import seals them into " +
           VaultFile("PENDING.SEA") + " and erases UPW.DAT, the manager's Append adds them");
}

void TellOfTrimmings(const std::string& file, const SealedImportResult& result) {
  if (result.dropped_bytes > 0) {
    Complain(file + " ended in " + std::to_string(result.dropped_bytes) +
             " byte(s) of a deposit cut short: dropped");
  }
  if (result.zero_records > 0) {
    Complain(file + " held " + std::to_string(result.zero_records) +
             " record(s) of zeros, what a power cut leaves of a deposit being written: skipped");
  }
}

// Without the password nothing sealed can be opened: the sealed deposits
// leave the shared directory for the sysop's own, to be added at the next
// Append in the manager; a plain UPW.DAT's deposits are sealed on the way.
int MoveSealedForCron() {
  SealedImportResult result = MoveSealedDeposits(DepositLockWaitMs());
  if (result.error != 0) {
    toolkit::StopScreen();
    Complain(result.problem + ": " + ErrorText(result.error) + "; nothing moved, UPW.SEA kept");
    return result.error;
  }
  SealedImportResult plain = SealPlainDeposits(DepositLockWaitMs());
  toolkit::StopScreen();
  Say(std::to_string(result.moved) + " sealed deposit(s) moved to " + VaultFile("PENDING.SEA") +
      "; the manager adds them at its next Append (the bank is sealed: no record added here)");
  TellOfTrimmings("UPW.SEA", result);
  if (plain.error != 0 && plain.plain == 0) {
    Complain(plain.problem + ": " + ErrorText(plain.error) +
             "; the plain deposits of UPW.DAT were not sealed, UPW.DAT kept");
    return plain.error;
  }
  if (plain.plain > 0) {
    Say(std::to_string(plain.plain) + " plain deposit(s) of " + ManagerFile("UPW.DAT") +
        " sealed into " + VaultFile("PENDING.SEA") + ", UPW.DAT erased");
  }
  TellOfTrimmings("UPW.DAT", plain);
  if (plain.error != 0) {
    Complain(plain.problem + ": " + ErrorText(plain.error) + "; its " +
             std::to_string(plain.plain) +
             " deposit(s) are in PENDING.SEA and will be taken again");
    return plain.error;
  }
  return 0;
}

// What can be seen of a sealed bank without the password: GTV.VLT's
// header and VAULT.KEY's.
int CheckSealedForCron() {
  toolkit::StopScreen();
  std::vector<uint8_t> key_file;
  std::string problem;
  if (int err = ReadVaultKeyFile(key_file, problem)) {
    Complain(problem + ": " + ErrorText(err));
    return err;
  }
  VaultTableSummary summary = SummarizeVaultTable();
  if (summary.error != 0) {
    Complain(summary.problem + ": " + ErrorText(summary.error));
    return summary.error;
  }
  Say("GTV.VLT: a sealed table of generation " + std::to_string(summary.generation) +
      "; VAULT.KEY can be opened. The records and index files inside can be checked only with "
      "the access password: start gtv (it checks both indexes at every start).");
  TellOfPlainDeposits();
  return 0;
}

}  // namespace

int ImportForCron() {
  StartScripted();
  if (VaultTableHere()) return MoveSealedForCron();
  if (!HaveTable()) return kNoTable;
  UseDepositTable();
  NoteTableCount();
  // As at the manager's start: an index that cannot be opened is rebuilt.
  std::vector<IndexOpenFailure> failures = TryOpenDepositIndexes();
  if (!failures.empty()) {
    errors::ClearLastError();
    BuildDepositIndexes();
    Say("Index files rebuilt (" + DescribeFailures(failures) + ").");
  }

  DepositFile upw;
  if (int err = upw.Open(ManagerFile("UPW.DAT"), DepositLockWaitMs())) {
    Finish();
    if (err == 2) {
      Say("0 record(s) added... (no UPW.DAT waiting)");
      return 0;
    }
    Complain("Unable to open UPW.DAT: " + ErrorText(err));
    return err;
  }
  const ImportResult result = AppendWaitingDeposits(upw);
  Finish();
  using Failure = ImportResult::Failure;
  const std::string added = std::to_string(result.added) + " record(s) added...";
  if (result.failure == Failure::kRead || result.failure == Failure::kTable) {
    Complain("UPW.DAT: " + ErrorText(result.error) + "; 0 record(s) added, UPW.DAT kept");
    return result.error;
  }
  if (result.failure == Failure::kNotErasable) {
    Complain("UPW.DAT cannot be erased: " + ErrorText(result.error) +
             "; 0 record(s) added, UPW.DAT kept (the manager must be allowed to write to its "
             "directory)");
    return result.error;
  }
  Say(added);
  // The caller of a deposit cut short was never told it was kept.
  if (result.dropped_bytes > 0) {
    Complain("UPW.DAT ended in " + std::to_string(result.dropped_bytes) +
             " byte(s) of a deposit cut short: dropped");
  }
  if (result.zero_records > 0) {
    Complain("UPW.DAT held " + std::to_string(result.zero_records) +
             " record(s) of zeros, what a power cut leaves of a deposit being written: skipped");
  }
  if (result.failure == Failure::kEmptied) {
    Complain("UPW.DAT could not be erased: " + ErrorText(result.error) +
             "; emptied instead, so its deposits are not imported again");
    return result.error;
  }
  if (result.failure == Failure::kNotErased) {
    Complain("UPW.DAT could be neither erased: " + ErrorText(result.error) + ", nor emptied: " +
             ErrorText(result.empty_error) + "; its " + std::to_string(result.added) +
             " deposit(s) are in GTV.DBF and will be imported again");
    return result.error;
  }
  return 0;
}

int CheckForCron() {
  StartScripted();
  if (VaultTableHere()) return CheckSealedForCron();
  if (!HaveTable()) return kNoTable;
  UseDepositTable();
  bool repaired = false;
  if (NoteTableCount()) {
    dbf::FlushFile();
    repaired = true;
  }
  const long records = dbf::RecCount();
  // What is found is said once the rebuild has been done.
  std::vector<std::string> findings;
  std::vector<IndexOpenFailure> failures = TryOpenDepositIndexes();
  if (!failures.empty()) {
    errors::ClearLastError();
    BuildDepositIndexes();
    findings.push_back("Index files could not be opened (" + DescribeFailures(failures) +
                       "): rebuilt.");
  }
  for (int slot = 1; failures.empty() && slot <= 2; ++slot) {
    std::string finding = dbf::CheckIndex(slot);
    if (!finding.empty()) findings.push_back(IndexName(slot) + " " + finding + ": rebuilt.");
  }
  if (failures.empty() && !findings.empty()) dbf::REINDEX();
  for (int slot = 1; !findings.empty() && slot <= 2; ++slot) {
    std::string finding = dbf::CheckIndex(slot);
    if (finding.empty()) continue;
    Complain(IndexName(slot) + " still " + finding + " after the rebuild");
    Finish();
    return errors::kCorruptedIndex;
  }
  for (const std::string& line : findings) Say(line);
  if (!findings.empty()) repaired = true;
  Finish();
  Say("GTV.DBF: " + std::to_string(records) + " record(s); PNAME.IND and PMAID.IND " +
      (findings.empty() ? "agree with it." : "rebuilt."));
  return repaired ? kCheckRepaired : 0;
}
