/*
 * Settles the bank's directory in the shared manager state first, then tries the lock on it, and
 * touches the secret files last, once this manager holds that lock.
 */
#include "manager/bank_start.h"

#include "manager/common/manager_state.h"
#include "manager/common/vault_session.h"
#include "manager/secret_files.h"
#include "manager/single_manager.h"
#include "platform/base/error_handler.h"
#include "platform/base/program_dir.h"

void ClaimBankDirectory() {
  ManagerState& state = Manager();
  state.directory = ProgramDirectory();
  if (!FirstManagerHere(state.directory)) {
    // A sealed bank's table is GTV.VLT alone.
    const char* table = VaultTableHere() ? "GTV.VLT" : "GTV.DBF";
    errors::ReportError(errors::kFileInUse, "File: " + ManagerFile(table) + " is already in use.");
  }
  KeepSecretFilesPrivate();
}
