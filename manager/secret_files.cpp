/*
 * Hands five fixed file names, one by one, to dos::MakePrivate, which skips a missing file.
 */
#include "manager/secret_files.h"

#include "manager/common/manager_state.h"
#include "platform/base/dos_file.h"

void KeepSecretFilesPrivate() {
  for (const char* name : {"GTV.CFG", "GTV.DBF", "pname.ind", "pmaid.ind", "UPW.DAT"}) {
    dos::MakePrivate(ManagerFile(name));
  }
}
