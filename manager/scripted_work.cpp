#include "manager/scripted_work.h"

#include <cstdio>
#include <string>

#include "manager/common/manager_state.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "manager/secret_files.h"
#include "manager/single_manager.h"
#include "platform/base/dos_file.h"
#include "platform/base/program_dir.h"
#include "platform/toolkit/error_handler.h"
#include "platform/toolkit/screen_session.h"
#include "shared/deposit_file.h"

namespace {

// A loud error of the toolkit (the table's, an index's, the lock's) as one
// line on standard error; the handler then ends with the code.
void ShowErrorOnStderr(const toolkit::ErrorReport& report) {
  std::fprintf(stderr, "gtv: %s\n", toolkit::ErrorSummaryLine(report).c_str());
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
// the directory's lock, private files. False when there is no table.
bool StartWithoutScreen() {
  toolkit::StartHeadlessScreen();
  toolkit::SetErrorDisplay(ShowErrorOnStderr);
  ManagerState& state = Manager();
  state.directory = ProgramDirectory();
  if (!FirstManagerHere(state.directory)) {
    toolkit::ReportError(214, "File: " + ManagerFile("GTV.DBF") + " is already in use.");
  }
  KeepSecretFilesPrivate();
  if (!dos::Exists(ManagerFile("GTV.DBF"))) {
    Complain(ManagerFile("GTV.DBF") + " not found: start gtv once to set up the bank.");
    return false;
  }
  return true;
}

std::string IndexName(int slot) { return slot == 1 ? "PNAME.IND" : "PMAID.IND"; }

void Finish() {
  dbf::CloseAll();
  toolkit::StopScreen();
}

}  // namespace

int ImportForCron() {
  if (!StartWithoutScreen()) return kNoTable;
  UseDepositTable();
  // As at the manager's start: an index that cannot be opened is rebuilt.
  if (!OpenDepositIndexes()) {
    Say("Index files rebuilt (" + toolkit::LastErrorMessage() + ").");
    toolkit::ClearLastError();
    BuildDepositIndexes();
  }

  DepositFile upw;
  if (int err = upw.Open(ManagerFile("UPW.DAT"), DepositLockWaitMs())) {
    Finish();
    if (err == 2) {
      Say("0 record(s) added... (no UPW.DAT waiting)");
      return 0;
    }
    Complain("Unable to open UPW.DAT: " + toolkit::ErrorCodeText(err) + " (error " +
             std::to_string(err) + ")");
    return err;
  }
  long added = 0;
  int err = AppendWaitingDeposits(upw, added);
  Finish();
  if (err != 0) {
    Complain("UPW.DAT: " + toolkit::ErrorCodeText(err) + " (error " + std::to_string(err) + "); " +
             std::to_string(added) + " record(s) added, UPW.DAT kept");
    return err;
  }
  Say(std::to_string(added) + " record(s) added...");
  return 0;
}

int CheckForCron() {
  if (!StartWithoutScreen()) return kNoTable;
  UseDepositTable();
  const long records = dbf::RecCount();
  bool repaired = false;
  if (!OpenDepositIndexes()) {
    Say("Index files could not be opened (" + toolkit::LastErrorMessage() + "): rebuilt.");
    toolkit::ClearLastError();
    BuildDepositIndexes();
    repaired = true;
  }
  for (int slot = 1; slot <= 2; ++slot) {
    std::string finding = dbf::CheckIndex(slot);
    if (finding.empty()) continue;
    Say(IndexName(slot) + " " + finding + ": rebuilt.");
    repaired = true;
  }
  if (repaired) {
    dbf::REINDEX();
    for (int slot = 1; slot <= 2; ++slot) {
      std::string finding = dbf::CheckIndex(slot);
      if (finding.empty()) continue;
      Complain(IndexName(slot) + " still " + finding + " after the rebuild");
      Finish();
      return 222;  // corrupted index file
    }
  }
  Finish();
  Say("GTV.DBF: " + std::to_string(records) + " record(s); PNAME.IND and PMAID.IND " +
      (repaired ? "rebuilt." : "agree with it."));
  return repaired ? kCheckRepaired : 0;
}
