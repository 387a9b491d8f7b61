#include <windows.h>

#include "platform/dos_errors.h"
#include "platform/dos_windows.h"

namespace dos {

namespace {

struct ErrorRow {
  DWORD err;
  int code;
};

// Windows errors as DOS would have reported the same failure. Windows kept
// DOS's numbers for the first of them; the rest fall to the DOS code of the
// same meaning, and whatever is not here to general failure.
constexpr ErrorRow kWindowsTable[] = {
    {ERROR_INVALID_FUNCTION, 1},
    {ERROR_NOT_SUPPORTED, 1},
    {ERROR_INVALID_PARAMETER, 1},
    {ERROR_FILE_NOT_FOUND, kFileNotFound},
    {ERROR_PATH_NOT_FOUND, kPathNotFound},
    {ERROR_INVALID_NAME, kPathNotFound},
    {ERROR_BAD_PATHNAME, kPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, kPathNotFound},
    {ERROR_DIRECTORY, kPathNotFound},
    {ERROR_BAD_NETPATH, kPathNotFound},
    {ERROR_BAD_NET_NAME, kPathNotFound},
    {ERROR_CANT_RESOLVE_FILENAME, kPathNotFound},  // a loop of links
    {ERROR_TOO_MANY_OPEN_FILES, kTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, kAccessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, kAccessDenied},
    {ERROR_DELETE_PENDING, kAccessDenied},
    {ERROR_DIR_NOT_EMPTY, kAccessDenied},
    {ERROR_CURRENT_DIRECTORY, kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, kAccessDenied},
    {ERROR_USER_MAPPED_FILE, kAccessDenied},
    {ERROR_DRIVE_LOCKED, kAccessDenied},
    {ERROR_INVALID_HANDLE, kInvalidHandle},
    {ERROR_ARENA_TRASHED, kInsufficientMemory},
    {ERROR_NOT_ENOUGH_MEMORY, kInsufficientMemory},
    {ERROR_OUTOFMEMORY, kInsufficientMemory},
    {ERROR_NO_SYSTEM_RESOURCES, kInsufficientMemory},
    {ERROR_COMMITMENT_LIMIT, kInsufficientMemory},
    {ERROR_INVALID_DRIVE, kInvalidDrive},
    {ERROR_NO_MORE_FILES, kNoMoreFiles},
    {ERROR_WRITE_PROTECT, kWriteProtected},
    {ERROR_GEN_FAILURE, kGeneralFailure},
    {ERROR_NOT_READY, kGeneralFailure},
    {ERROR_CRC, kGeneralFailure},
    {ERROR_SECTOR_NOT_FOUND, kGeneralFailure},
    {ERROR_READ_FAULT, kGeneralFailure},
    {ERROR_WRITE_FAULT, kGeneralFailure},
    {ERROR_IO_DEVICE, kGeneralFailure},
    {ERROR_NETNAME_DELETED, kGeneralFailure},  // 64 is not ours to answer
    {ERROR_UNEXP_NET_ERR, kGeneralFailure},
    {ERROR_SHARING_VIOLATION, kSharingViolation},
    {ERROR_LOCK_VIOLATION, kLockViolation},
    {ERROR_LOCK_FAILED, kLockViolation},
    {ERROR_IO_PENDING, kLockViolation},  // a lock that would have to wait
    {ERROR_SHARING_BUFFER_EXCEEDED, kSharingBufferOverflow},
    {ERROR_FILE_EXISTS, kFileExists},
    {ERROR_ALREADY_EXISTS, kFileExists},
    {ERROR_HANDLE_EOF, kReadPastEnd},
    {ERROR_HANDLE_DISK_FULL, kDiskFull},
    {ERROR_DISK_FULL, kDiskFull},
    {1295, kDiskFull},  // the disk quota (ERROR_DISK_QUOTA_EXCEEDED)
    {ERROR_FILE_TOO_LARGE, kDiskFull},
};

// The C library's errno values, for what reaches the program through it.

}  // namespace

int ErrorFromWindows(uint32_t err) {
  for (const ErrorRow& row : kWindowsTable) {
    if (row.err == err) return row.code;
  }
  return kGeneralFailure;
}

}  // namespace dos
