// The door's specified waits. GTVD_WAIT_SCALE multiplies every one of them
// (0: no waits at all, unset: as specified), so tests run at full speed.
#include <poll.h>

#include "platform/base/settings.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

namespace internal {
void SleepMs(long long ms) {
  const long long until = NowMs() + ms;
  for (;;) {
    CheckPendingEnd();
    long long left = until - NowMs();
    if (left <= 0) return;
    poll(nullptr, 0, static_cast<int>(left < 200 ? left : 200));
  }
}
}  // namespace internal

void Delay(int milliseconds) {
  if (milliseconds <= 0) return;
  internal::SleepMs(static_cast<long long>(milliseconds * settings::WaitScale()));
}

}  // namespace doorkit
