#pragma once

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

// At the start of a sealed bank, once it is open: plain files a cut
// --seal-bank left beside GTV.VLT removed, a missing VAULT.PUB written.
void FinishSealing();
