/*
 * Translates host errno values into DOS codes, and DOS codes into words for messages. The two
 * constant tables are independent and share only the codes: a failed host call goes through
 * ErrorFromErrno, and the code it gives can later be handed to ErrorPhrase. ENOSPC, for example,
 * becomes 101 and then "write not completed, disk full (DOS error 101)". Both searches run from
 * the top and fall back to a general answer, so neither can fail.
 */
#include "platform/dos_errors.h"

#include <cerrno>

namespace dos {

namespace {

struct ErrnoRow {
  int err;
  int code;
};

// Host errors as DOS would have reported the same failure; the C library
// of Windows reports some of them too.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},
    {ENAMETOOLONG, kPathNotFound},
#ifdef ELOOP
    {ELOOP, kPathNotFound},
#endif
    {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},
    {EISDIR, kAccessDenied},
    {EROFS, kAccessDenied},
#ifdef ETXTBSY
    {ETXTBSY, kSharingViolation},
#endif
    {EBADF, kInvalidHandle},
    {ENOMEM, kInsufficientMemory},
    {EAGAIN, kLockViolation},
    {ENOLCK, kSharingBufferOverflow},
    {EEXIST, kFileExists},
    {ENOSPC, kDiskFull},
    {EFBIG, kDiskFull},
#ifdef EDQUOT
    {EDQUOT, kDiskFull},
#endif
    {EIO, kGeneralFailure},
    {EINVAL, 1},  // invalid function
};

struct Phrase {
  int code;
  const char* text;
};

// Holds a phrase for each code that kErrnoTable can yield; a code newly mapped there needs a row
// here too, or it reads as unknown.
constexpr Phrase kPhrases[] = {
    {1, "invalid function"},
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidHandle, "invalid file handle"},
    {kInsufficientMemory, "insufficient memory"},
    {12, "invalid file access code"},
    {kInvalidDrive, "invalid drive"},
    {16, "cannot remove the current directory"},
    {17, "cannot rename across drives"},
    {kNoMoreFiles, "no more files"},
    {kWriteProtected, "disk is write-protected"},
    {21, "drive not ready"},
    {23, "data error"},
    {25, "seek error"},
    {29, "write fault"},
    {30, "read fault"},
    {kGeneralFailure, "general failure"},
    {kSharingViolation, "sharing violation"},
    {kLockViolation, "lock violation"},
    {kSharingBufferOverflow, "sharing buffer overflow"},
    {53, "network name not found"},
    {59, "unexpected network error"},
    {65, "network access denied"},
    {kFileExists, "file exists"},
    {82, "cannot make the directory entry"},
    {kReadPastEnd, "read past the end of the file"},
    {kDiskFull, "write not completed, disk full"},
    {102, "file not assigned"},
    {kFileNotOpen, "file not open"},
    {104, "file not open for input"},
    {105, "file not open for output"},
    {106, "invalid numeric format"},
    {kHeapOverflow, "out of memory"},
};

}  // namespace

std::string ErrorPhrase(int code) {
  std::string number = "DOS error " + std::to_string(code);
  for (const Phrase& p : kPhrases) {
    // The number stays beside the words, since several host errors share one code and phrase.
    if (p.code == code) return std::string(p.text) + " (" + number + ")";
  }
  // Code 34 has no row, so it gives "unknown error (DOS error 34)".
  return "unknown error (" + number + ")";
}

// Call it only after a failure: 0 has no row either, so it would come back as 31, not as success.
int ErrorFromErrno(int err) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.err == err) return row.code;
  }
  return kGeneralFailure;
}

}  // namespace dos
