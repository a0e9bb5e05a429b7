#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vault/public_key_file.h"
#include "vault/secret.h"

// VAULT.KEY, in the sysop's own directory: the vault's secrets, sealed
// (XChaCha20-Poly1305) under a key derived from the access password with
// Argon2id, or under the recovery key. The header is authenticated as
// associated data, so its Argon2id parameters cannot be lowered without
// the file being refused; parameters below this program's floor are refused
// by name before any work is done.
//
//   offset size
//      0     8  magic "GTV-KEY" and 1Ah
//      8     2  version (1)
//     10     1  kind: 1 the access password (Argon2id), 2 the recovery key
//     11     1  zero
//     12     4  Argon2id algorithm number (libsodium's ALG_ARGON2ID13, 2)
//     16     8  Argon2id passes (opslimit)
//     24     8  Argon2id memory in bytes (memlimit)
//     32    16  salt
//     48    24  nonce
//     72   220  the sealed secrets (204 bytes and the 16-byte tag):
//                 0  32 X25519 secret key       32 32 table key
//                64  16 key id                  80  8 generation
//                88   1 1 when a retired key follows, else 0; 89-91 zero
//                92  32 retired secret key     124 16 retired key id
//               140  32 retired table key      172 32 the key that seals VAULT.REC
//                                                     (zeros when there is none)
namespace vault {

constexpr size_t kKeyFileSize = 292;

struct KdfParams {
  uint64_t passes;
  uint64_t memory;  // bytes
};
// About 0.4 s on one core of our machines; also the least a file may ask.
constexpr KdfParams kKdfDefault{3, 256ull << 20};
constexpr KdfParams kKdfFloor = kKdfDefault;

enum class KeyKind : uint8_t { kPassword = 1, kRecovery = 2 };

struct VaultSecrets {
  VaultSecrets();
  Secret secret_key;  // 32 bytes
  Secret table_key;   // 32 bytes
  KeyId key_id{};
  uint64_t generation = 0;
  bool has_retired = false;
  Secret retired_key;  // 32 bytes, while waiting deposits may need it
  KeyId retired_id{};
  Secret retired_table_key;  // 32 bytes: a GTV.VLT sealed before the rotation opens with it
  Secret recovery_seal;      // 32 bytes: reseals VAULT.REC when the secrets change
};

// A new key pair and table key, generation 0.
void MakeVaultSecrets(VaultSecrets& secrets);
PublicKey PublicKeyOf(const Secret& secret_key);

// What seals VAULT.KEY: its header and the key derived for it, kept so that
// each new generation is written without running Argon2id again.
struct KeyWrap {
  KeyWrap();
  std::vector<uint8_t> header;  // 72 bytes
  Secret key;                   // 32 bytes
};

// A wrap under `password` with a new salt (runs Argon2id); false when the
// memory for it could not be had.
bool WrapWithPassword(std::string_view password, const KdfParams& params, KeyWrap& wrap);
// A wrap under a 32-byte recovery key; its key goes into the secrets'
// recovery_seal, so that VAULT.REC can be sealed anew without it.
void WrapWithRecoveryKey(const Secret& recovery_key, KeyWrap& wrap);
// The wrap that seals VAULT.REC (`recovery_file`, its header kept) anew
// from the secrets; false when they hold none.
bool RecoveryWrapOf(const VaultSecrets& secrets, const std::vector<uint8_t>& recovery_file,
                    KeyWrap& wrap);

// The file's bytes: `secrets` sealed by `wrap` under a new nonce.
std::vector<uint8_t> SealKeyFile(const VaultSecrets& secrets, KeyWrap& wrap);

enum class KeyFileStatus {
  kOpened,
  kDamaged,         // not a VAULT.KEY of this program (size, magic, version, kind)
  kWeakParameters,  // Argon2id asked for less than the floor
  kWrongKey,        // the password or recovery key does not open it (or it was altered)
  kOutOfMemory,     // Argon2id's memory could not be had
};
struct KeyFileResult {
  KeyFileStatus status;
  std::string problem;  // names the fault
};

// The kind of key the file needs, or nothing useful when damaged.
KeyKind KindOfKeyFile(const std::vector<uint8_t>& file);
// Whether a password-kind file may be opened at all (its size, magic,
// version, kind and Argon2id parameters against `floor`), before a password
// is asked for.
KeyFileResult CheckPasswordKeyFile(const std::vector<uint8_t>& file, const KdfParams& floor);
// Opens a password-kind file. `floor` is the least Argon2id this program
// accepts (kKdfFloor; smaller only in tests of the format itself). On
// success `wrap` holds the file's header and derived key for SealKeyFile.
KeyFileResult OpenKeyFileWithPassword(const std::vector<uint8_t>& file, std::string_view password,
                                      const KdfParams& floor, VaultSecrets& secrets, KeyWrap& wrap);
KeyFileResult OpenKeyFileWithRecoveryKey(const std::vector<uint8_t>& file,
                                         const Secret& recovery_key, VaultSecrets& secrets,
                                         KeyWrap& wrap);

}  // namespace vault
