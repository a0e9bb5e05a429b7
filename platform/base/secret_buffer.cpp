/*
 * Gives each allocation its own anonymous mapping and zeroes it before unmapping.
 */
#include "platform/base/secret_buffer.h"

#include <sys/mman.h>

#include <cstring>

namespace dos {

void* AllocateSecretPages(size_t bytes) {
  // mmap refuses a length of zero. FreeSecretPages makes the same adjustment, so both sides work
  // on the same length.
  if (bytes == 0) bytes = 1;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  madvise(pages, bytes, MADV_DONTDUMP);
  // Best effort: beyond RLIMIT_MEMLOCK the pages stay swappable.
  mlock(pages, bytes);
  return pages;
}

void FreeSecretPages(void* pages, size_t bytes) {
  if (pages == nullptr) return;
  if (bytes == 0) bytes = 1;
  explicit_bzero(pages, bytes);
  munlock(pages, bytes);
  munmap(pages, bytes);
}

}  // namespace dos
