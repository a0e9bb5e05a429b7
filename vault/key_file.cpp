/*
 * Builds, seals and opens the fixed-size key files that hold the vault's secrets. A KeyWrap
 * carries a header and the key derived for it: it is made fresh from a password or recovery key,
 * rebuilt from stored secrets, or filled in by a successful open. SealKeyFile needs a wrap filled
 * in one of these ways and encrypts the secrets under it. Opening runs in the other direction:
 * header checks first, then key derivation, then authenticated decryption in OpenSealed.
 */
#include "vault/key_file.h"

#include <sodium.h>

#include <cstring>

#include "platform/base/little_endian.h"

namespace vault {

namespace {

constexpr char kMagic[8] = {'G', 'T', 'V', '-', 'K', 'E', 'Y', 0x1A};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 72;
// The salt takes bytes 32 to 47 and the nonce 48 to 71, so the nonce ends exactly where the header
// does.
constexpr size_t kSaltAt = 32, kNonceAt = 48;
// The last sealed field, recovery_seal, starts at 172 and takes 32 bytes: 172 + 32 = 204.
// SealKeyFile and OpenSealed both write these offsets out by hand, so a changed layout has to
// change in both and here.
constexpr size_t kPlainSize = 204;
static_assert(kHeaderSize + kPlainSize + crypto_aead_xchacha20poly1305_ietf_ABYTES == kKeyFileSize);
static_assert(crypto_pwhash_SALTBYTES == 16);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 24);
// Beyond these a file is damaged, not strong: a forged header must not make
// the manager take all the machine's memory or minutes of work.
constexpr uint64_t kMostPasses = 64;
constexpr uint64_t kMostMemory = 4ull << 30;

// The shift rounds down: 256 << 20 gives "256 MiB", but 8192 bytes would show as "0 MiB".
std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Each call draws a new salt, so the same password gives another key every time. The nonce bytes
// stay zero until SealKeyFile fills them.
std::vector<uint8_t> Header(KeyKind kind, const KdfParams& params) {
  std::vector<uint8_t> header(kHeaderSize, 0);
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  le::PutU16(header.data(), 8, kVersion);
  header[10] = static_cast<uint8_t>(kind);
  le::PutU32(header.data(), 12, crypto_pwhash_ALG_ARGON2ID13);
  le::PutU64(header.data(), 16, params.passes);
  le::PutU64(header.data(), 24, params.memory);
  randombytes_buf(header.data() + kSaltAt, crypto_pwhash_SALTBYTES);
  return header;
}

KeyFileResult Fault(KeyFileStatus status, std::string problem) {
  return {status, std::move(problem)};
}

// The file a kind of key opens: the sysop is told which one was refused.
std::string FileOf(KeyKind kind) { return kind == KeyKind::kRecovery ? "VAULT.REC" : "VAULT.KEY"; }

// Size comes first because the reads after it use fixed offsets without a bounds check. Argon2id
// parameters are not looked at here; for password files CheckPasswordKeyFile does that.
KeyFileResult CheckHeader(const std::vector<uint8_t>& file, KeyKind kind) {
  const std::string name = FileOf(kind);
  if (file.size() != kKeyFileSize) {
    return Fault(KeyFileStatus::kDamaged, name + " is " + std::to_string(file.size()) +
                                              " bytes, not " + std::to_string(kKeyFileSize));
  }
  const uint8_t* h = file.data();
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) {
    return Fault(KeyFileStatus::kDamaged, name + " is no vault key file");
  }
  if (le::U16(h, 8) != kVersion) {
    return Fault(KeyFileStatus::kDamaged, name + " has version " + std::to_string(le::U16(h, 8)) +
                                              ", this program knows version 1");
  }
  if (h[11] != 0) return Fault(KeyFileStatus::kDamaged, name + " has its reserved byte 11 set");
  if (h[10] != static_cast<uint8_t>(kind)) {
    return Fault(KeyFileStatus::kDamaged, name + " is not opened by this kind of key");
  }
  return {KeyFileStatus::kOpened, ""};
}

// Opens the sealed part with `wrap.key`; the whole header is authenticated.
KeyFileResult OpenSealed(const std::vector<uint8_t>& file, KeyKind kind, VaultSecrets& secrets,
                         KeyWrap& wrap) {
  const std::string name = FileOf(kind);
  Secret plain(kPlainSize);
  unsigned long long plain_size = 0;
  // The 72 header bytes go in as associated data, so a change to any of them fails here just as a
  // wrong key does; the two cases cannot be told apart. CheckHeader has fixed the file at 292
  // bytes, which leaves 220 here: 204 of secrets and 16 of tag.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          plain.data(), &plain_size, nullptr, file.data() + kHeaderSize, file.size() - kHeaderSize,
          file.data(), kHeaderSize, file.data() + kNonceAt, wrap.key.data()) != 0 ||
      plain_size != kPlainSize) {
    return Fault(KeyFileStatus::kWrongKey, name + " is not opened by this key, or was altered");
  }
  const uint8_t* p = plain.data();
  std::memcpy(secrets.secret_key.data(), p, 32);
  std::memcpy(secrets.table_key.data(), p + 32, 32);
  std::memcpy(secrets.key_id.data(), p + 64, kKeyIdSize);
  secrets.generation = le::U64(p, 80);
  // Any value but 1 means no retired key. The retired fields are copied either way, so callers
  // must look at has_retired before using them.
  secrets.has_retired = p[88] == 1;
  std::memcpy(secrets.retired_key.data(), p + 92, 32);
  std::memcpy(secrets.retired_id.data(), p + 124, kKeyIdSize);
  std::memcpy(secrets.retired_table_key.data(), p + 140, 32);
  std::memcpy(secrets.recovery_seal.data(), p + 172, 32);
  // Derives the public key again from the secret key to see that the stored id belongs to it. By
  // now `secrets` has been overwritten, so its contents count only when the status is kOpened.
  if (KeyIdOf(PublicKeyOf(secrets.secret_key)) != secrets.key_id) {
    return Fault(KeyFileStatus::kDamaged, name + " holds a key that does not match its key id");
  }
  // The caller has already put the derived key in `wrap`; with the header added, the wrap can go
  // straight to SealKeyFile.
  wrap.header.assign(file.begin(), file.begin() + kHeaderSize);
  return {KeyFileStatus::kOpened, ""};
}

}  // namespace

VaultSecrets::VaultSecrets()
    : secret_key(32), table_key(32), retired_key(32), retired_table_key(32), recovery_seal(32) {}
KeyWrap::KeyWrap() : key(32) {}

// Leaves recovery_seal as it was: that key comes from a recovery wrap, not from here.
void MakeVaultSecrets(VaultSecrets& secrets) {
  SodiumReady();
  // Any 32 random bytes will do as an X25519 secret key, since the scalar multiplication clamps
  // the bits it needs fixed.
  randombytes_buf(secrets.secret_key.data(), 32);
  crypto_aead_xchacha20poly1305_ietf_keygen(secrets.table_key.data());
  secrets.key_id = KeyIdOf(PublicKeyOf(secrets.secret_key));
  secrets.generation = 0;
  secrets.has_retired = false;
  sodium_memzero(secrets.retired_key.data(), 32);
  sodium_memzero(secrets.retired_table_key.data(), 32);
  secrets.retired_id = {};
}

PublicKey PublicKeyOf(const Secret& secret_key) {
  SodiumReady();
  PublicKey key{};
  crypto_scalarmult_base(key.data(), secret_key.data());
  return key;
}

// Does not compare `params` with any floor: a file sealed with less than the floor later used to
// open it will be refused.
bool WrapWithPassword(std::string_view password, const KdfParams& params, KeyWrap& wrap) {
  SodiumReady();
  // Must come before the hash, which reads its salt from this header. When the hash fails, the new
  // header stays in `wrap` without a matching key, so the wrap is unusable after false.
  wrap.header = Header(KeyKind::kPassword, params);
  return crypto_pwhash(wrap.key.data(), 32, password.data(), password.size(),
                       wrap.header.data() + kSaltAt, params.passes, params.memory,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

void WrapWithRecoveryKey(const Secret& recovery_key, KeyWrap& wrap) {
  SodiumReady();
  // Passes and memory are stored as 0 because this derivation has no cost settings; opening with a
  // recovery key does not compare them with a floor.
  wrap.header = Header(KeyKind::kRecovery, KdfParams{0, 0});
  // BLAKE2b keyed with the recovery key over the salt. OpenKeyFileWithRecoveryKey must make the
  // very same call to arrive at the same key.
  crypto_generichash(wrap.key.data(), 32, wrap.header.data() + kSaltAt, crypto_pwhash_SALTBYTES,
                     recovery_key.data(), recovery_key.size());
}

bool RecoveryWrapOf(const VaultSecrets& secrets, const std::vector<uint8_t>& recovery_file,
                    KeyWrap& wrap) {
  if (recovery_file.size() != kKeyFileSize) return false;
  uint8_t any = 0;
  // Gathers the bits of all 32 bytes, so `any` stays 0 only when the whole seal is zero, which
  // stands for no recovery key.
  for (size_t i = 0; i < 32; ++i) any |= secrets.recovery_seal.data()[i];
  if (any == 0) return false;
  // Keeping the old header keeps its salt, so the recovery key the operator already holds still
  // derives this same seal.
  wrap.header.assign(recovery_file.begin(), recovery_file.begin() + kHeaderSize);
  std::memcpy(wrap.key.data(), secrets.recovery_seal.data(), 32);
  return true;
}

std::vector<uint8_t> SealKeyFile(const VaultSecrets& secrets, KeyWrap& wrap) {
  SodiumReady();
  std::vector<uint8_t> file(kKeyFileSize, 0);
  std::memcpy(file.data(), wrap.header.data(), kHeaderSize);
  // Has to precede the encryption, which authenticates the header with the nonce in it. The wrap's
  // key is reused for each generation, and repeating a nonce under one key would break the
  // cipher's protection.
  randombytes_buf(file.data() + kNonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  Secret plain(kPlainSize);
  uint8_t* p = plain.data();
  std::memcpy(p, secrets.secret_key.data(), 32);
  std::memcpy(p + 32, secrets.table_key.data(), 32);
  std::memcpy(p + 64, secrets.key_id.data(), kKeyIdSize);
  le::PutU64(p, 80, secrets.generation);
  p[88] = secrets.has_retired ? 1 : 0;
  if (secrets.has_retired) {
    std::memcpy(p + 92, secrets.retired_key.data(), 32);
    std::memcpy(p + 124, secrets.retired_id.data(), kKeyIdSize);
    std::memcpy(p + 140, secrets.retired_table_key.data(), 32);
  }
  std::memcpy(p + 172, secrets.recovery_seal.data(), 32);
  // Writes 204 bytes of ciphertext and the 16-byte tag, filling the file from offset 72 to its end
  // at 292.
  crypto_aead_xchacha20poly1305_ietf_encrypt(file.data() + kHeaderSize, nullptr, p, kPlainSize,
                                             file.data(), kHeaderSize, nullptr,
                                             file.data() + kNonceAt, wrap.key.data());
  wrap.header.assign(file.begin(), file.begin() + kHeaderSize);
  return file;
}

// A file too short to have byte 10, or with an unknown kind there, counts as password kind;
// CheckPasswordKeyFile then reports what is wrong with it.
KeyKind KindOfKeyFile(const std::vector<uint8_t>& file) {
  return file.size() > 10 && file[10] == static_cast<uint8_t>(KeyKind::kRecovery)
             ? KeyKind::kRecovery
             : KeyKind::kPassword;
}

KeyFileResult CheckPasswordKeyFile(const std::vector<uint8_t>& file, const KdfParams& floor) {
  if (KeyFileResult r = CheckHeader(file, KeyKind::kPassword); r.status != KeyFileStatus::kOpened)
    return r;
  const uint8_t* h = file.data();
  const KdfParams asked{le::U64(h, 16), le::U64(h, 24)};
  if (le::U32(h, 12) != crypto_pwhash_ALG_ARGON2ID13) {
    return Fault(KeyFileStatus::kWeakParameters,
                 "VAULT.KEY asks for another password hash than Argon2id: refused");
  }
  // Either value below its floor is enough: with a floor of 3 passes and 256 MiB, 2 passes and
  // 1024 MiB are refused.
  if (asked.passes < floor.passes || asked.memory < floor.memory) {
    return Fault(KeyFileStatus::kWeakParameters,
                 "VAULT.KEY asks for Argon2id with " + std::to_string(asked.passes) +
                     " pass(es) and " + MiB(asked.memory) + ", below the " +
                     std::to_string(floor.passes) + " passes and " + MiB(floor.memory) +
                     " this program accepts: refused");
  }
  // Both upper limits are inclusive: 64 passes pass, 65 are damaged. The libsodium minimums matter
  // only when a caller hands in a floor below them.
  if (asked.passes > kMostPasses || asked.memory > kMostMemory ||
      asked.memory < crypto_pwhash_MEMLIMIT_MIN || asked.passes < crypto_pwhash_OPSLIMIT_MIN) {
    return Fault(KeyFileStatus::kDamaged, "VAULT.KEY asks for Argon2id with " +
                                              std::to_string(asked.passes) + " pass(es) and " +
                                              MiB(asked.memory) + ": damaged");
  }
  return {KeyFileStatus::kOpened, ""};
}

KeyFileResult OpenKeyFileWithPassword(const std::vector<uint8_t>& file, std::string_view password,
                                      const KdfParams& floor, VaultSecrets& secrets,
                                      KeyWrap& wrap) {
  SodiumReady();
  // Repeats the check even if the caller made it before asking for the password, so that Argon2id
  // never runs with cost values from an unchecked header.
  if (KeyFileResult r = CheckPasswordKeyFile(file, floor); r.status != KeyFileStatus::kOpened)
    return r;
  const uint8_t* h = file.data();
  const KdfParams asked{le::U64(h, 16), le::U64(h, 24)};
  if (crypto_pwhash(wrap.key.data(), 32, password.data(), password.size(), h + kSaltAt,
                    asked.passes, static_cast<size_t>(asked.memory),
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return Fault(KeyFileStatus::kOutOfMemory,
                 "no memory for Argon2id's " + MiB(asked.memory) + " to open VAULT.KEY");
  }
  return OpenSealed(file, KeyKind::kPassword, secrets, wrap);
}

KeyFileResult OpenKeyFileWithRecoveryKey(const std::vector<uint8_t>& file,
                                         const Secret& recovery_key, VaultSecrets& secrets,
                                         KeyWrap& wrap) {
  SodiumReady();
  if (KeyFileResult r = CheckHeader(file, KeyKind::kRecovery); r.status != KeyFileStatus::kOpened)
    return r;
  crypto_generichash(wrap.key.data(), 32, file.data() + kSaltAt, crypto_pwhash_SALTBYTES,
                     recovery_key.data(), recovery_key.size());
  return OpenSealed(file, KeyKind::kRecovery, secrets, wrap);
}

}  // namespace vault
