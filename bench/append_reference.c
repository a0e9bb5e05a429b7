/* The door burst's reference: the file work of one deposit and nothing
 * else. Appends 96 bytes to the file named by its argument under a
 * blocking flock, syncs them and ends. */
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char record[96];
  int fd;
  if (argc != 2) return 2;
  memset(record, 'r', sizeof record);
  fd = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) return 1;
  if (write(fd, record, sizeof record) != (ssize_t)sizeof record || fdatasync(fd) != 0) return 1;
  return close(fd) != 0;
}
