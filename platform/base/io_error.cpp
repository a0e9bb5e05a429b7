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
    {ENOENT, kFileNotFound},   {ENOTDIR, kPathNotFound},    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},    {EMFILE, kTooManyOpenFiles}, {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},   {EPERM, kAccessDenied},      {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},  // DOS refused to open a directory as a file
    {ETXTBSY, kAccessDenied},  {EBADF, kBadHandle},         {ENOSPC, kDiskWriteError},
    {EFBIG, kDiskWriteError},  {EDQUOT, kDiskWriteError},   {EIO, kDeviceFault},
    {EAGAIN, kLockNotGranted}, {EINTR, kInterrupted},       {ENOMEM, kInsufficientMemory},
    {EEXIST, kFileExists},     {EINVAL, kInvalidParameter}, {ENODEV, kInvalidDrive},
    {ENXIO, kInvalidDrive},    {EBUSY, kSharingViolation},  {ESPIPE, kSeekError},
};

}  // namespace

int ErrorFromErrno(int err) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.err == err) return row.dos;
  }
  return kSystemError;
}

}  // namespace dos
