#pragma once
// DOS and run-time I/O error numbers, as both programs report them.
namespace dos {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kBadHandle = 6;
constexpr int kDiskReadError = 100;   // a short read
constexpr int kDiskWriteError = 101;  // a full disk or a short write
constexpr int kFileNotOpen = 103;

// The DOS number for a failed system call's errno (see the table in io_error.cpp).
int ErrorFromErrno(int err);

}  // namespace dos
