#pragma once
// DOS and run-time I/O error numbers, as both programs report them.
namespace dos {

// DOS's own.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kBadHandle = 6;
constexpr int kInsufficientMemory = 8;
constexpr int kInvalidDrive = 15;
constexpr int kSeekError = 25;
constexpr int kSharingViolation = 32;
constexpr int kFileExists = 80;
constexpr int kInvalidParameter = 87;
// The run-time library's I/O errors.
constexpr int kDiskReadError = 100;   // a short read
constexpr int kDiskWriteError = 101;  // a full disk or a short write
constexpr int kFileNotAssigned = 102;
constexpr int kFileNotOpen = 103;
constexpr int kFileNotOpenForInput = 104;
constexpr int kFileNotOpenForOutput = 105;
constexpr int kInvalidNumericFormat = 106;
// Linux failures DOS never had, numbered from 150 on so that no two causes
// share a number.
constexpr int kDeviceFault = 161;     // EIO
constexpr int kLockNotGranted = 162;  // a lock not granted in time
constexpr int kInterrupted = 163;     // EINTR
constexpr int kSystemError = 164;     // any other

// The DOS number for a failed system call's errno (see the table in io_error.cpp).
int ErrorFromErrno(int err);

}  // namespace dos
