#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/deposit_record.h"
#include "vault/key_file.h"
#include "vault/public_key_file.h"

// One record of UPW.SEA, the vault's hand-over file: a deposit sealed to the
// vault's public key (crypto_box_seal: anyone may seal, only the secret key
// opens). The key id stands in the clear, so that a record sealed to
// another key is refused by name, not opened into garbage.
//
//   offset size
//      0     4  magic "GTVS"
//      4     1  version (1)
//      5     3  zero
//      8    16  key id of the public key it was sealed to
//     24   180  the sealed box (48 bytes of its own) of 132 plain bytes:
//                 the 96-byte deposit record with key 0 (plain text), then
//                 the BBS user record's name as a short string of 35
namespace vault {

constexpr size_t kSealedDepositSize = 204;
using SealedDeposit = std::array<uint8_t, kSealedDepositSize>;

SealedDeposit SealDeposit(const PublicKey& key, const DepositFields& plain,
                          std::string_view bbs_name);

enum class SealedDepositState {
  kOpened,
  kZero,  // all zeros: what a power cut leaves of a record being written
  kBadMagic,
  kBadVersion,
  kOtherKey,      // sealed to a key this vault does not hold
  kNotAuthentic,  // altered, or made up by someone holding no key
};

// The keys that may open waiting deposits: the vault's key and, after a
// rotation, the retired one.
struct OpenedDeposit {
  DepositFields fields;  // the date as stored (MM-DD-YY)
  std::string bbs_name;
};
SealedDepositState OpenSealedDeposit(const uint8_t* record, const VaultSecrets& secrets,
                                     OpenedDeposit& out);

// The same for many records: the public keys are worked out once.
class DepositOpener {
 public:
  explicit DepositOpener(const VaultSecrets& secrets);
  SealedDepositState Open(const uint8_t* record, OpenedDeposit& out) const;

 private:
  const VaultSecrets& secrets_;
  PublicKey public_key_{}, retired_public_key_{};
};

// The key id a record names (for pending records kept across a rotation).
KeyId KeyIdOfSealedDeposit(const uint8_t* record);

}  // namespace vault
