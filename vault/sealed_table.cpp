/*
 * Packs table images into one sealed file and unpacks them again. SealTable lays out a count, the
 * entries and the image bytes in a wiped buffer, then encrypts that behind a clear header.
 * OpenSealedTable has ReadSealedTableHeader check the header, compares the key id, decrypts, and
 * only then walks the entries. The generation is handed back, not compared with anything here.
 */
#include "vault/sealed_table.h"

#include <sodium.h>

#include <cstring>

#include "platform/base/little_endian.h"

namespace vault {

namespace {

constexpr char kMagic[8] = {'G', 'T', 'V', '-', 'V', 'L', 'T', 0x1A};
constexpr uint16_t kVersion = 1;
constexpr size_t kKeyIdAt = 12, kGenerationAt = 28, kNonceAt = 36;
constexpr size_t kNameSize = 16, kEntrySize = kNameSize + 8;
constexpr size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(kNonceAt + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kSealedTableHeaderSize);

SealedTableHeader Problem(SealedTableStatus status, std::string text) {
  SealedTableHeader header;
  header.status = status;
  header.problem = std::move(text);
  return header;
}

}  // namespace

std::vector<uint8_t> SealTable(const std::vector<TableImageView>& images, const Secret& table_key,
                               const KeyId& key_id, uint64_t generation) {
  SodiumReady();
  size_t plain_size = 4;
  for (const TableImageView& image : images) plain_size += kEntrySize + image.size;
  dos::SecretBuffer plain(plain_size, 0);
  le::PutU32(plain.data(), 0, static_cast<uint32_t>(images.size()));
  size_t entry = 4;
  // Entries and image bytes are filled side by side through two offsets. With three images the
  // entries start at 4, 28 and 52, and the first image's bytes at 4 + 3 * 24 = 76.
  size_t data = 4 + images.size() * kEntrySize;
  for (const TableImageView& image : images) {
    // Longer names are cut to 16 bytes; shorter ones keep the buffer's zeros as padding.
    std::memcpy(plain.data() + entry, image.name.data(), std::min(image.name.size(), kNameSize));
    le::PutU64(plain.data(), entry + kNameSize, image.size);
    if (image.size > 0) std::memcpy(plain.data() + data, image.data, image.size);
    entry += kEntrySize;
    data += image.size;
  }
  std::vector<uint8_t> file(kSealedTableHeaderSize + plain_size + kTag, 0);
  std::memcpy(file.data(), kMagic, sizeof kMagic);
  le::PutU16(file.data(), 8, kVersion);
  std::memcpy(file.data() + kKeyIdAt, key_id.data(), key_id.size());
  le::PutU64(file.data(), kGenerationAt, generation);
  // Each seal needs a fresh nonce, as repeating one under the same key would break the encryption.
  // The header must be complete before the call below, which authenticates all 60 bytes of it.
  randombytes_buf(file.data() + kNonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      file.data() + kSealedTableHeaderSize, nullptr, plain.data(), plain_size, file.data(),
      kSealedTableHeaderSize, nullptr, file.data() + kNonceAt, table_key.data());
  return file;
}

SealedTableHeader ReadSealedTableHeader(const std::vector<uint8_t>& file) {
  // The least is 60 + 4 + 16 = 80 bytes, a table of no images. This also keeps the size
  // subtraction in OpenSealedTable from wrapping and its count readable.
  if (file.size() < kSealedTableHeaderSize + 4 + kTag) {
    return Problem(SealedTableStatus::kDamaged, "GTV.VLT is cut short");
  }
  if (std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
    return Problem(SealedTableStatus::kDamaged, "GTV.VLT is no sealed table");
  }
  if (const uint32_t version = le::U32(file.data(), 8); version != kVersion) {
    return Problem(SealedTableStatus::kDamaged, "GTV.VLT has version " + std::to_string(version) +
                                                    ", this program knows version 1");
  }
  SealedTableHeader header;
  // Here kOpened means only that the header is well formed; its key id and generation are not
  // authenticated until OpenSealedTable succeeds.
  header.status = SealedTableStatus::kOpened;
  std::memcpy(header.key_id.data(), file.data() + kKeyIdAt, header.key_id.size());
  header.generation = le::U64(file.data(), kGenerationAt);
  return header;
}

SealedTableHeader OpenSealedTable(const std::vector<uint8_t>& file, const Secret& table_key,
                                  const KeyId& key_id, std::vector<TableImage>& images) {
  SodiumReady();
  images.clear();
  SealedTableHeader header = ReadSealedTableHeader(file);
  if (header.status != SealedTableStatus::kOpened) return header;
  // Checked before decrypting, so that another vault's file is not reported as altered.
  if (header.key_id != key_id) {
    return Problem(SealedTableStatus::kOtherKey, "GTV.VLT is sealed under another vault's key");
  }
  const size_t plain_size = file.size() - kSealedTableHeaderSize - kTag;
  dos::SecretBuffer plain(plain_size, 0);
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          plain.data(), nullptr, nullptr, file.data() + kSealedTableHeaderSize,
          file.size() - kSealedTableHeaderSize, file.data(), kSealedTableHeaderSize,
          file.data() + kNonceAt, table_key.data()) != 0) {
    return Problem(SealedTableStatus::kNotAuthentic, "GTV.VLT was altered or damaged");
  }
  const uint64_t count = le::U32(plain.data(), 0);
  // Ensures that the entries lie inside the buffer, so `data` below starts no further than
  // plain_size.
  if (count > 16 || 4 + count * kEntrySize > plain_size) {
    return Problem(SealedTableStatus::kDamaged, "GTV.VLT holds a damaged list of files");
  }
  size_t data = 4 + count * kEntrySize;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = plain.data() + 4 + i * kEntrySize;
    const uint64_t size = le::U64(entry, kNameSize);
    // Compares with what is left, since data + size could overflow. With 100 plain bytes and one
    // image, data is 28, so a size of 72 passes and 73 is refused.
    if (size > plain_size - data) {
      images.clear();
      return Problem(SealedTableStatus::kDamaged, "GTV.VLT holds a damaged list of files");
    }
    TableImage image;
    // A name of the full 16 bytes has no zero after it; then all 16 are taken.
    const void* end = std::memchr(entry, 0, kNameSize);
    image.name.assign(reinterpret_cast<const char*>(entry),
                      end ? static_cast<const uint8_t*>(end) - entry : kNameSize);
    image.bytes.assign(plain.data() + data, plain.data() + data + size);
    data += size;
    images.push_back(std::move(image));
  }
  return header;
}

}  // namespace vault
