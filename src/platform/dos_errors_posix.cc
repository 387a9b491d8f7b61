/*
 * Translates errno values to DOS codes by searching a constant table from the top; a value without
 * a row becomes kGeneralFailure.
 */
#include <cerrno>

#include "platform/dos_errors.h"

namespace dos {

namespace {

// Several errno values may share one code, so a code cannot be turned back into its errno.
struct ErrnoRow {
  int err;
  int code;
};

// Host errors as DOS would have reported the same failure.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},
    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},
    {EISDIR, kAccessDenied},
    {EROFS, kAccessDenied},
    {ETXTBSY, kSharingViolation},
    {EBADF, kInvalidHandle},
    {ENOMEM, kInsufficientMemory},
    {EAGAIN, kLockViolation},
    {ENOLCK, kSharingBufferOverflow},
    {EEXIST, kFileExists},
    {ENOSPC, kDiskFull},
    {EFBIG, kDiskFull},
    {EDQUOT, kDiskFull},
    {EIO, kGeneralFailure},
    {EINVAL, 1},  // invalid function
};

}  // namespace

// Zero has no row, so it answers kGeneralFailure, not kOk: ask only after a call has failed.
int ErrorFromErrno(int err) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.err == err) return row.code;
  }
  return kGeneralFailure;
}

}  // namespace dos
