/*
 * Seals one deposit and its BBS name into a 204-byte record, and opens such records again with the
 * vault's current or retired key. Sealing needs the public key alone. Opening goes from the clear
 * header to the box, so each failure gets its own state, and the caller's output is written only
 * once the box has opened.
 */
#include "vault/sealed_deposit.h"

#include <sodium.h>

#include <cstring>

#include "platform/base/little_endian.h"

namespace vault {

namespace {

constexpr char kMagic[4] = {'G', 'T', 'V', 'S'};
constexpr uint8_t kVersion = 1;
constexpr size_t kKeyIdAt = 8, kBoxAt = 24;
constexpr size_t kNameAt = kDepositRecordSize, kNameSize = 35;
constexpr size_t kPlainSize = kDepositRecordSize + 1 + kNameSize;
static_assert(kBoxAt + crypto_box_SEALBYTES + kPlainSize == kSealedDepositSize);

// ORs the whole range together, so one set bit anywhere makes the result nonzero.
bool AllZero(const uint8_t* bytes, size_t size) {
  uint8_t any = 0;
  for (size_t i = 0; i < size; ++i) any |= bytes[i];
  return any == 0;
}

bool OpenWith(const uint8_t* record, const PublicKey& public_key, const Secret& secret_key,
              Secret& plain) {
  return crypto_box_seal_open(plain.data(), record + kBoxAt, kSealedDepositSize - kBoxAt,
                              public_key.data(), secret_key.data()) == 0;
}

}  // namespace

SealedDeposit SealDeposit(const PublicKey& key, const DepositFields& plain,
                          std::string_view bbs_name) {
  SodiumReady();
  // The zero fill matters: bytes 5 to 7 are never written here, and Open refuses a record where
  // they are not zero.
  SealedDeposit record{};
  std::memcpy(record.data(), kMagic, sizeof kMagic);
  record[4] = kVersion;
  const KeyId id = KeyIdOf(key);
  std::memcpy(record.data() + kKeyIdAt, id.data(), id.size());
  Secret inside(kPlainSize);
  DepositRecord deposit = BuildDepositRecord(plain, 0);
  std::memcpy(inside.data(), deposit.data(), deposit.size());
  // This stack copy holds the deposit in plain text and, unlike a Secret, does not wipe itself.
  sodium_memzero(deposit.data(), deposit.size());
  le::PutShortString(inside.data(), kNameAt, kNameSize, bbs_name);
  crypto_box_seal(record.data() + kBoxAt, inside.data(), kPlainSize, key.data());
  return record;
}

KeyId KeyIdOfSealedDeposit(const uint8_t* record) {
  KeyId id{};
  std::memcpy(id.data(), record + kKeyIdAt, id.size());
  return id;
}

SealedDepositState OpenSealedDeposit(const uint8_t* record, const VaultSecrets& secrets,
                                     OpenedDeposit& out) {
  return DepositOpener(secrets).Open(record, out);
}

// Keeps a reference to the secrets, not a copy: they must outlive the opener and keep their keys,
// since the public keys are worked out only here.
DepositOpener::DepositOpener(const VaultSecrets& secrets) : secrets_(secrets) {
  SodiumReady();
  public_key_ = PublicKeyOf(secrets.secret_key);
  if (secrets.has_retired) retired_public_key_ = PublicKeyOf(secrets.retired_key);
}

SealedDepositState DepositOpener::Open(const uint8_t* record, OpenedDeposit& out) const {
  const VaultSecrets& secrets = secrets_;
  // Must come before the magic check, which would report an all-zero record as kBadMagic.
  if (AllZero(record, kSealedDepositSize)) return SealedDepositState::kZero;
  if (std::memcmp(record, kMagic, sizeof kMagic) != 0) return SealedDepositState::kBadMagic;
  if (record[4] != kVersion || record[5] != 0 || record[6] != 0 || record[7] != 0)
    return SealedDepositState::kBadVersion;
  const KeyId id = KeyIdOfSealedDeposit(record);
  // Stays null when neither id matches; the retired id counts only while has_retired is set.
  const Secret* key = nullptr;
  const PublicKey* public_key = nullptr;
  if (id == secrets.key_id) {
    key = &secrets.secret_key;
    public_key = &public_key_;
  } else if (secrets.has_retired && id == secrets.retired_id) {
    key = &secrets.retired_key;
    public_key = &retired_public_key_;
  }
  if (key == nullptr) return SealedDepositState::kOtherKey;
  Secret plain(kPlainSize);
  if (!OpenWith(record, *public_key, *key, plain)) return SealedDepositState::kNotAuthentic;
  DepositRecord deposit;
  std::memcpy(deposit.data(), plain.data(), deposit.size());
  out.fields = ReadDepositRecord(deposit, 0);
  sodium_memzero(deposit.data(), deposit.size());
  out.bbs_name = le::ShortString(plain.data(), kNameAt, kNameSize);
  return SealedDepositState::kOpened;
}

}  // namespace vault
