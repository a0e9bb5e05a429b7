#pragma once

// The exclusive lock on a whole file (flock) that the door's appends and the
// manager's import take on UPW.DAT. A waiter sleeps in the kernel until the
// lock is let go, so waiters are served as the kernel queues them, not
// whoever polls at the right moment.
namespace dos {

// Waits for the lock without bound. 0 or the DOS error number.
int LockExclusive(int fd);
// Waits at most `wait_ms` milliseconds (0: one try). 0, the DOS error
// number of EAGAIN (162) when the lock stayed taken, or another one.
int LockExclusiveWithin(int fd, long wait_ms);

}  // namespace dos
