/*
 * Owns key bytes in libsodium's guarded memory. Each block has one owner: moving hands over the
 * pointer and leaves the source empty.
 */
#include "vault/secret.h"

#include <sodium.h>

#include <new>
#include <utility>

namespace vault {

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Size 0 allocates nothing and leaves data() null; otherwise failure throws, so a constructed
// Secret has its full size, zeroed.
Secret::Secret(size_t size) : size_(size) {
  if (size == 0) return;
  if (!SodiumReady()) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(sodium_malloc(size));
  if (data_ == nullptr) throw std::bad_alloc();
  sodium_memzero(data_, size);
}

Secret::~Secret() {
  if (data_ != nullptr) sodium_free(data_);  // wipes first
}

Secret::Secret(Secret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
  // Without this test, self-assignment would free the block it keeps.
  if (this != &other) {
    if (data_ != nullptr) sodium_free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
  return sodium_memcmp(a, b, size) == 0;
}

}  // namespace vault
