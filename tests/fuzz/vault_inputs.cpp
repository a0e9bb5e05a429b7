// The sealed vault's files that others can reach: UPW.SEA's records (the
// BBS's group writes them), GTV.VLT (in the shared program directory) and
// VAULT.PUB, VAULT.KEY (restored from backups). Each parser is fed one
// input; an altered record or table must never open.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"
#include "vault/key_file.h"
#include "vault/public_key_file.h"
#include "vault/sealed_deposit.h"
#include "vault/sealed_table.h"

namespace {

// One vault for the process: its keys, a deposit sealed to it and a
// table sealed under it, the authentic inputs an input is laid over.
struct FuzzVault {
  vault::VaultSecrets secrets;
  vault::SealedDeposit deposit{};
  std::vector<uint8_t> table;
  FuzzVault() {
    vault::MakeVaultSecrets(secrets);
    deposit = vault::SealDeposit(vault::PublicKeyOf(secrets.secret_key),
                                 {"John Smith", "555-1234", "JONES", "SECRET", "12-22-26"}, "JS");
    const uint8_t image[] = "GTV.DBF image";
    table =
        vault::SealTable({{"GTV.DBF", image, sizeof image}}, secrets.table_key, secrets.key_id, 1);
  }
};

FuzzVault& Vault() {
  static FuzzVault v;
  return v;
}

// `original` with the input xored over its start: an empty input leaves
// it authentic, any other changes it.
std::vector<uint8_t> Changed(const std::vector<uint8_t>& original, const uint8_t* data,
                             size_t size) {
  std::vector<uint8_t> out = original;
  for (size_t i = 0; i < std::min(size, out.size()); ++i) out[i] ^= data[i];
  return out;
}

}  // namespace

// Every whole record of the input as UPW.SEA holds it, and the input laid
// over a deposit sealed to the vault: only the untouched one opens.
void FuzzSealedDeposits(const uint8_t* data, size_t size) {
  FuzzVault& v = Vault();
  const vault::DepositOpener opener(v.secrets);
  for (size_t at = 0; at + vault::kSealedDepositSize <= size; at += vault::kSealedDepositSize) {
    vault::OpenedDeposit opened;
    opener.Open(data + at, opened);
  }
  const std::vector<uint8_t> original(v.deposit.begin(), v.deposit.end());
  const std::vector<uint8_t> record = Changed(original, data, size);
  vault::OpenedDeposit opened;
  const vault::SealedDepositState state = opener.Open(record.data(), opened);
  FuzzCheck(state != vault::SealedDepositState::kOpened || record == original,
            "an altered sealed deposit opened");
  if (record == original) {
    FuzzCheck(state == vault::SealedDepositState::kOpened && opened.fields.maiden == "JONES",
              "the authentic deposit did not open whole");
  }
}

// GTV.VLT: its header read without a key, the input opened with the
// vault's keys, and laid over the vault's own table: only that opens.
void FuzzSealedTable(const uint8_t* data, size_t size) {
  FuzzVault& v = Vault();
  const std::vector<uint8_t> input(data, data + size);
  vault::ReadSealedTableHeader(input);
  std::vector<vault::TableImage> images;
  vault::OpenSealedTable(input, v.secrets.table_key, v.secrets.key_id, images);
  const std::vector<uint8_t> table = Changed(v.table, data, size);
  const vault::SealedTableHeader h =
      vault::OpenSealedTable(table, v.secrets.table_key, v.secrets.key_id, images);
  FuzzCheck(h.status != vault::SealedTableStatus::kOpened || table == v.table,
            "an altered GTV.VLT opened");
  FuzzCheck(h.status == vault::SealedTableStatus::kOpened || images.empty(),
            "a refused GTV.VLT left images");
}

// VAULT.PUB and VAULT.KEY: decoded and checked; a VAULT.KEY is opened only
// as far as needs no Argon2id (its header, and as a recovery copy).
void FuzzVaultKeys(const uint8_t* data, size_t size) {
  vault::DecodePublicKeyFile(data, size);
  const std::vector<uint8_t> input(data, data + size);
  vault::CheckPasswordKeyFile(input, vault::kKdfFloor);
  vault::Secret recovery(32);
  vault::VaultSecrets secrets;
  vault::KeyWrap wrap;
  const vault::KeyFileResult r = vault::OpenKeyFileWithRecoveryKey(input, recovery, secrets, wrap);
  FuzzCheck(r.status != vault::KeyFileStatus::kOpened, "a made-up VAULT.KEY opened");
}
