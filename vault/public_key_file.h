#pragma once
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// VAULT.PUB: the vault's public key, which the door seals deposits to. It
// holds no secret, but whoever could change it would have every later
// deposit sealed to his own key: so the door trusts it only where neither
// the door's user nor the BBS's group can write it (as ssh's StrictModes).
//
//   offset size
//      0     8  magic "GTV-PUB" and 1Ah
//      8     2  version (1)
//     10     2  zero
//     12    32  X25519 public key
//     44    16  key id: the first 16 bytes of the key's BLAKE2b hash
namespace vault {

constexpr size_t kPublicKeySize = 32;
constexpr size_t kKeyIdSize = 16;
constexpr size_t kPublicKeyFileSize = 60;
using PublicKey = std::array<uint8_t, kPublicKeySize>;
using KeyId = std::array<uint8_t, kKeyIdSize>;

// The name a key goes by in every vault file.
KeyId KeyIdOf(const PublicKey& key);

std::vector<uint8_t> EncodePublicKeyFile(const PublicKey& key);

struct PublicKeyRead {
  bool ok = false;
  PublicKey key{};
  KeyId id{};
  std::string problem;  // why it was refused, for the fault log
};
PublicKeyRead DecodePublicKeyFile(const uint8_t* bytes, size_t size);

// Reads `path` (made absolute against the current directory) when the file
// and every directory above it, as named and as resolved, belong to root or
// to `sysop` and none of them is writable by group or others (a directory
// owned by root with the sticky bit, as /tmp, may be). The file must be an
// ordinary file, not a link.
PublicKeyRead ReadTrustedPublicKey(const std::string& path, uid_t sysop);

}  // namespace vault
