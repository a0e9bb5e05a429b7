/*
 * Keeps a non-blocking flock on the directory through a descriptor left open, because closing it
 * would drop the lock.
 */
#include "manager/single_manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

bool FirstManagerHere(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // held until the program ends
  // Read before close(), which may change errno.
  bool busy = errno == EWOULDBLOCK;
  ::close(fd);
  return !busy;
}
