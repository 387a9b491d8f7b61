// The one table from host errors to DOS error codes.
#pragma once

#include <string>

namespace dos {

// DOS and I/O codes the program names.
enum : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidDrive = 15,
  kNoMoreFiles = 18,
  kWriteProtected = 19,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kLockViolation = 33,
  kSharingBufferOverflow = 36,
  kFileExists = 80,
  kReadPastEnd = 100,   // I/O error: read beyond the end of the file
  kDiskFull = 101,      // I/O error: write not completed
  kFileNotOpen = 103,
  kHeapOverflow = 203,
};

// The DOS code for a host errno value.
int ErrorFromErrno(int err);

// A code in words for the sysop: "file not found (DOS error 2)"; a code
// without words of its own is "DOS error N".
std::string ErrorPhrase(int code);

}  // namespace dos
