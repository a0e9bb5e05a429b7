#include "platform/base/io_error.h"

#include <cerrno>

namespace dos {

namespace {

struct ErrnoRow {
  int err;
  int dos;
};

// Linux errno -> the number a DOS program would have seen. Errors DOS never
// had get numbers of their own from 150 on, so no two causes share a number.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},
    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},
    {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},  // DOS refused to open a directory as a file
    {ETXTBSY, kAccessDenied},
    {EBADF, kBadHandle},
    {ENOSPC, kDiskWriteError},
    {EFBIG, kDiskWriteError},
    {EDQUOT, kDiskWriteError},
    {EIO, 161},     // device read/write fault
    {EAGAIN, 162},  // lock not granted in time
    {EINTR, 163},
    {ENOMEM, 8},   // DOS "insufficient memory"
    {EEXIST, 80},  // DOS "file exists"
    {EINVAL, 87},  // DOS "invalid parameter"
    {ENODEV, 15},  // DOS "invalid drive"
    {ENXIO, 15},
    {EBUSY, 32},   // DOS "sharing violation"
    {ESPIPE, 25},  // DOS "seek error"
};

}  // namespace

int ErrorFromErrno(int err) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.err == err) return row.dos;
  }
  return 164;  // any other system error
}

}  // namespace dos
