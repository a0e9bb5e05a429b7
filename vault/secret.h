#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Keys in memory: libsodium's guarded allocation, locked against swapping,
// out of core dumps, wiped when freed.
namespace vault {

// libsodium started; false only when it cannot be (no source of randomness).
bool SodiumReady();

class Secret {
 public:
  explicit Secret(size_t size = 0);
  ~Secret();
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Constant-time comparison of two equally long byte strings.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size);

}  // namespace vault
