#include "platform/base/file_lock.h"

#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/base/io_error.h"

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace dos {

namespace {

using Clock = std::chrono::steady_clock;

void OnLockTimer(int) {}  // only there to interrupt the blocking flock

// A timer that interrupts this thread's blocking flock at the deadline, and
// every few milliseconds after it: a signal that comes just before the call
// blocks is followed by the next one.
class LockTimer {
 public:
  explicit LockTimer(long wait_ms) : deadline_(Clock::now() + std::chrono::milliseconds(wait_ms)) {
    struct sigaction action {};
    action.sa_handler = OnLockTimer;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the flock must return EINTR
    if (sigaction(kSignal, &action, &previous_action_) != 0) return;
    handler_set_ = true;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, kSignal);
    pthread_sigmask(SIG_UNBLOCK, &only, &previous_mask_);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kSignal;
    event.sigev_notify_thread_id = static_cast<pid_t>(syscall(SYS_gettid));
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    timer_set_ = true;
    itimerspec when{};
    when.it_value.tv_sec = wait_ms / 1000;
    when.it_value.tv_nsec = wait_ms % 1000 * 1000000L;
    when.it_interval.tv_nsec = 5 * 1000000L;
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    armed_ = timer_settime(timer_, 0, &when, nullptr) == 0;
  }
  ~LockTimer() {
    if (timer_set_) timer_delete(timer_);
    if (handler_set_) {
      pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
      sigaction(kSignal, &previous_action_, nullptr);
    }
  }
  LockTimer(const LockTimer&) = delete;
  LockTimer& operator=(const LockTimer&) = delete;

  bool armed() const { return armed_; }
  bool Expired() const { return Clock::now() >= deadline_; }

 private:
  // A real-time signal the programs use for nothing else.
  static inline const int kSignal = SIGRTMIN + 3;
  Clock::time_point deadline_;
  struct sigaction previous_action_ {};
  sigset_t previous_mask_{};
  timer_t timer_{};
  bool handler_set_ = false, timer_set_ = false, armed_ = false;
};

// Without a timer (none to be had): tries after waits from a quarter of a
// millisecond, doubling up to 10 ms.
int PollForLock(int fd, const LockTimer& timer) {
  auto pause = std::chrono::microseconds(250);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return ErrorFromErrno(errno);
    if (timer.Expired()) return ErrorFromErrno(EAGAIN);
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
  return 0;
}

}  // namespace

int LockExclusive(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  return 0;
}

int LockExclusiveWithin(int fd, long wait_ms) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK && errno != EINTR) return ErrorFromErrno(errno);
  if (wait_ms <= 0) return ErrorFromErrno(EAGAIN);
  const LockTimer timer(wait_ms);
  if (!timer.armed()) return PollForLock(fd, timer);
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
    if (timer.Expired()) return ErrorFromErrno(EAGAIN);
  }
  return 0;
}

}  // namespace dos
