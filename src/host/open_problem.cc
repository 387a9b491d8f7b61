/*
 * Turns a refused open into a phrase for the sysop. RecordFileProblem opens the file again, reads
 * its header and returns at the first test that fails, going from the open itself to the layout of
 * the records. The lock is named by elimination, when every test has passed, so a new test belongs
 * before that last return.
 */
#include "host/open_problem.h"

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "share/file_header.h"

namespace {

constexpr int32_t kHeaderSize = static_cast<int32_t>(file_header::kSize);

const char* OpenAdvice(int code) {
  switch (code) {
    case dos::kFileNotFound:
      return "it does not exist";
    case dos::kPathNotFound:
      return "its directory does not exist";
    case dos::kAccessDenied:
      return "it is read-only, a directory, or not writable by this user";
    case dos::kInvalidDrive:
      return "its drive has no DRIVE line in KORRIDAN.CFG";
    case dos::kSharingViolation:
    case dos::kLockViolation:
      return "another program holds it";
    default:
      // No advice for this code: OpenErrorProblem then returns the DOS phrase alone, without a
      // colon.
      return nullptr;
  }
}

}  // namespace

std::string OpenErrorProblem(int code) {
  std::string text = dos::ErrorPhrase(code);
  if (const char* advice = OpenAdvice(code)) text += std::string(": ") + advice;
  return text;
}

std::string RecordFileProblem(const std::string& path, uint16_t recordLength,
                              int32_t minDataStart) {
  dos::Handle h = dos::kNoHandle;
  // The same mode as the refused open, so that it fails the same way.
  if (int e = dos::Open(path, dos::Access::kReadWrite, &h); e != 0) return OpenErrorProblem(e);
  int64_t size = 0;
  uint8_t bytes[file_header::kSize] = {};
  size_t done = 0;
  int e = dos::FileSize(h, &size);
  // A file shorter than the header is not read; e stays 0, so it is reported as damaged and not as
  // a read error.
  if (e == 0 && size >= kHeaderSize) e = dos::Read(h, 0, bytes, sizeof bytes, &done);
  // Closed before the first return that follows, so no outcome leaves the handle open.
  dos::Close(h);
  if (e != 0) return "its header cannot be read: " + dos::ErrorPhrase(e);
  if (size < kHeaderSize || done < sizeof bytes) {
    return "damaged: " + std::to_string(size) + " bytes, shorter than its 12-byte header";
  }
  FileHeader header;
  DecodeFileHeader(bytes, &header);
  // A size equal to dataStart passes, as a file without records; dataStart 512 in a file of 300
  // bytes does not.
  if (header.recordLength == 0 || header.dataStart < kHeaderSize || size < header.dataStart) {
    return "damaged: its header gives record length " + std::to_string(header.recordLength) +
           " and records from byte " + std::to_string(header.dataStart) + " in a file of " +
           std::to_string(size) + " bytes";
  }
  if (recordLength != 0 && header.recordLength != recordLength) {
    return "wrong record length " + std::to_string(header.recordLength) + ", not " +
           std::to_string(recordLength) + ": damaged, or not a file of this kind";
  }
  if (header.dataStart < minDataStart) {
    return "damaged: its records start at byte " + std::to_string(header.dataStart) +
           ", inside its header (at least " + std::to_string(minDataStart) + ")";
  }
  return "locked by another node through all the retries; run again when the nodes are idle";
}
