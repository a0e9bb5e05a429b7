#include "door/sealed_deposits.h"

#include <sys/stat.h>

#include "platform/base/dos_file.h"
#include "platform/base/io_error.h"
#include "platform/base/settings.h"
#include "vault/public_key_file.h"
#include "vault/sealed_deposit.h"

bool VaultIsOn(const std::string& directory) {
  struct stat st;
  return dos::Exists(directory + "GTV.VLT") ||
         lstat(settings::VaultPublicKeyPath().c_str(), &st) == 0;
}

SealedAppend AppendSealedDeposit(const std::string& directory, const DepositFields& fields,
                                 const std::string& bbs_name) {
  struct stat vault;
  const std::string table = dos::ResolvePath(directory + "GTV.VLT");
  const bool table_found = lstat(table.c_str(), &vault) == 0 && S_ISREG(vault.st_mode);
  const uid_t sysop = table_found ? vault.st_uid : 0;
  vault::PublicKeyRead key = vault::ReadTrustedPublicKey(settings::VaultPublicKeyPath(), sysop);
  if (!key.ok) {
    std::string why = key.problem;
    if (!table_found) why += " (GTV.VLT, whose owner is the sysop, is missing: only root counts)";
    return {{AppendOutcome::kOpenFailed, dos::kAccessDenied}, why};
  }
  const vault::SealedDeposit record = vault::SealDeposit(key.key, fields, bbs_name);
  return {AppendFixedRecord(directory + "UPW.SEA", record.data(), record.size()), ""};
}
