#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Memory for plain secrets too big for a fixed-size key buffer (a whole
// table opened from the vault): mapped on its own, kept out of core dumps,
// locked against swapping while the process may lock that much
// (RLIMIT_MEMLOCK; past it the memory stays unlocked but out of dumps),
// and wiped before it is given back.
namespace dos {

void* AllocateSecretPages(size_t bytes);  // nullptr when the system has none
void FreeSecretPages(void* pages, size_t bytes);

template <typename T>
struct SecretAllocator {
  using value_type = T;
  SecretAllocator() = default;
  template <typename U>
  SecretAllocator(const SecretAllocator<U>&) {}
  T* allocate(size_t n) {
    void* pages = AllocateSecretPages(n * sizeof(T));
    if (pages == nullptr) throw std::bad_alloc();
    return static_cast<T*>(pages);
  }
  void deallocate(T* p, size_t n) { FreeSecretPages(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const SecretAllocator<U>&) const {
    return true;
  }
};

// Growing it moves the bytes to new pages and wipes the old ones.
using SecretBuffer = std::vector<uint8_t, SecretAllocator<uint8_t>>;

}  // namespace dos
