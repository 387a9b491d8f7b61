/*
 * Puts a DOS code into words by searching a small constant table, and falls back to the bare
 * number.
 */
#include "platform/dos_errors.h"

namespace dos {

namespace {

struct Phrase {
  int code;
  const char* text;
};

// Codes without a row, such as kInvalidHandle and kGeneralFailure, show as a number only: 31 gives
// "DOS error 31".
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

}  // namespace dos
