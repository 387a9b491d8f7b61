#include "platform/dos_errors.h"

#include <cerrno>

namespace dos {

namespace {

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

struct Phrase {
  int code;
  const char* text;
};

constexpr Phrase kPhrases[] = {
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidDrive, "invalid drive"},
    {kWriteProtected, "disk is write-protected"},
    {kSharingViolation, "sharing violation"},
    {kLockViolation, "lock violation"},
    {kReadPastEnd, "read past the end of the file"},
    {kDiskFull, "write not completed, disk full"},
};

}  // namespace

std::string ErrorPhrase(int code) {
  std::string number = "DOS error " + std::to_string(code);
  for (const Phrase& p : kPhrases) {
    if (p.code == code) return std::string(p.text) + " (" + number + ")";
  }
  return number;
}

int ErrorFromErrno(int err) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.err == err) return row.code;
  }
  return kGeneralFailure;
}

}  // namespace dos
