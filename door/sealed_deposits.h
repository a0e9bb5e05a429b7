#pragma once
#include <string>

#include "shared/deposit_file.h"
#include "shared/deposit_record.h"

// The door's side of the sealed vault. While the vault is on, a deposit is
// sealed to the vault's public key and appended to UPW.SEA in place of
// UPW.DAT: the door holds no key that opens it, so neither the door's user
// nor anyone who can read the program directory can read it back.

// The vault is on when the program directory holds GTV.VLT, or when the
// vault's public key file exists: a member of the BBS's group can remove
// GTV.VLT from a shared directory, but not the key from where it is kept,
// so the door goes on sealing to it and never writes a plain deposit.
// Without GTV.VLT it cannot tell who the sysop is, and takes the key only
// when root owns it; any other key is refused (the caller told, the reason
// in the fault log).
bool VaultIsOn(const std::string& directory);

struct SealedAppend {
  AppendResult result;
  std::string refusal;  // why nothing was sealed (the public key not trusted), for the fault log
};

// Seals `fields` with the BBS user record's name and appends the record to
// directory + "UPW.SEA", synced before it returns. The public key is taken
// only when it can be trusted (see ReadTrustedPublicKey); the sysop is the
// owner of GTV.VLT (root alone when GTV.VLT is missing).
SealedAppend AppendSealedDeposit(const std::string& directory, const DepositFields& fields,
                                 const std::string& bbs_name);
