#pragma once
#include <string>

#include "vault/key_file.h"

// gtv --seal-bank: the way into the sealed vault, on the terminal. The
// sysop gives the current access password and the vault's new one twice
// (at least 12 characters). What waits in UPW.DAT is imported first; then a
// new key pair and table key are made, VAULT.KEY is written into the
// sysop's key directory, the table and both index files are sealed into
// GTV.VLT under a temporary name, read back and compared, and the rename
// of GTV.VLT is the commit point: a run cut before it leaves the plain bank
// whole, one cut after it the vault whole. Only then are the plain files
// removed (a GTV.VLT beside a GTV.DBF at the next start is such a cut run,
// and the removal is finished then) and VAULT.PUB written for the door.
// Returns the exit status.
int SealBank();

// gtv --unseal-bank: the way back, all or none. The vault's password, then
// a new password for the plain bank twice. VAULT.PUB is removed first (the
// door keeps no deposit until the plain bank is back), the waiting sealed
// deposits are imported, then GTV.DBF, both index files and GTV.CFG are
// written beside GTV.VLT, and GTV.VLT's removal is the commit point: a run
// cut before it leaves the vault whole (the plain files it left are
// removed at the next start), one cut after it the plain bank whole.
int UnsealBank();

// gtv --recover-vault: a lost access password replaced with the recovery
// key shown when the vault was made. VAULT.REC, the copy of the secrets
// the recovery key seals, is opened, and VAULT.KEY is sealed anew under a
// new password; GTV.VLT is not touched.
int RecoverVault();

// gtv --rotate-vault-key: a new key pair and table key. The old secret key
// and table key are kept in VAULT.KEY as retired, for the deposits sealed
// to the old public key that still wait and for a GTV.VLT a cut rotation
// left under the old key; VAULT.KEY (with both) is written first, then
// GTV.VLT under the new key, then VAULT.REC and VAULT.PUB. The retired key
// goes at the first Append that finds no waiting deposit sealed to it.
int RotateVaultKey();

struct SealOutcome {
  int error = 0;
  std::string problem;
  long imported = 0;         // deposits that waited and were taken in first
  std::string recovery_key;  // (sealing) to be shown once, in its checked groups
};
// The work of either way once the passwords are known, on the program
// directory of Manager() (for --unseal-bank the vault unlocked in Vault()).
SealOutcome SealBankNow(const std::string& password, const vault::KdfParams& params);
SealOutcome UnsealBankNow(const std::string& plain_password);
SealOutcome RotateVaultKeyNow();

// At the start of a sealed bank, once it is open: plain files a cut
// --seal-bank left beside GTV.VLT removed, a missing VAULT.PUB written.
void FinishSealing();
