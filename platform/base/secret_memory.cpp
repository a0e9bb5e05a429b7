#include "platform/base/secret_memory.h"

#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace secret {

void ForbidDumps() {
  // Neither call can fail for an unprivileged process lowering its own
  // limits; a failure would leave a core possible, so both are made.
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void Wipe(void* bytes, size_t count) {
  if (bytes != nullptr && count > 0) sodium_memzero(bytes, count);
}

void Wipe(std::string& text) {
  // A short string lives inside the object; a long one in its buffer: the
  // capacity covers both.
  text.resize(text.capacity());
  Wipe(text.data(), text.size());
  text.clear();
}

}  // namespace secret
