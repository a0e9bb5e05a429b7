#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/secret_buffer.h"
#include "vault/public_key_file.h"
#include "vault/secret.h"

// GTV.VLT, the sealed table: the images of GTV.DBF and both index files,
// sealed together (XChaCha20-Poly1305) under the vault's table key. The
// header is authenticated as associated data; the generation grows with
// every seal and is kept in VAULT.KEY too, so that an older GTV.VLT put in
// its place (a restored or rolled-back copy) is seen.
//
//   offset size
//      0     8  magic "GTV-VLT" and 1Ah
//      8     2  version (1)
//     10     2  zero
//     12    16  key id of the vault
//     28     8  generation
//     36    24  nonce
//     60        the sealed images and the 16-byte tag; inside, a 4-byte
//               count, then per image a 16-byte name (zero-padded) and an
//               8-byte size, then the images' bytes one after the other
namespace vault {

constexpr size_t kSealedTableHeaderSize = 60;

struct TableImage {
  std::string name;  // upper case, as GTV.DBF
  dos::SecretBuffer bytes;
};

// What is sealed: an image where it lies (the served files, say).
struct TableImageView {
  std::string name;
  const uint8_t* data;
  size_t size;
};

std::vector<uint8_t> SealTable(const std::vector<TableImageView>& images, const Secret& table_key,
                               const KeyId& key_id, uint64_t generation);

enum class SealedTableStatus { kOpened, kDamaged, kOtherKey, kNotAuthentic };
struct SealedTableHeader {
  SealedTableStatus status = SealedTableStatus::kDamaged;
  KeyId key_id{};
  uint64_t generation = 0;
  std::string problem;
};

// What the header says, without any key (for gtv --check).
SealedTableHeader ReadSealedTableHeader(const std::vector<uint8_t>& file);
// Opens the file: its header first (its key id must be `key_id`), then the
// images. `problem` names what is wrong.
SealedTableHeader OpenSealedTable(const std::vector<uint8_t>& file, const Secret& table_key,
                                  const KeyId& key_id, std::vector<TableImage>& images);

}  // namespace vault
