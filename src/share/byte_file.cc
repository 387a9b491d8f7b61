#include "share/byte_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/run_log.h"
#include "platform/runtime.h"
#include "share/multitasker.h"

namespace {

bool sharingEnabled = false;

int dosMajor = 0;
int dosMinor = 0;

// Stops of this layer all end the run with this code.
constexpr int kShareStop = 2;
// A busy-file wait: nine ticks, about half a second.
constexpr int16_t kWaitTicks = 9;
constexpr int kLockRetries = 45;      // 46 attempts in all
constexpr int kTransferRetries = 120;  // 121 attempts in all
// The piece in which a refresh copies an appended tail.
constexpr size_t kRefreshPiece = 65535;

bool DosBelow330() { return dosMajor < 3 || (dosMajor == 3 && dosMinor < 30); }

void CutPath(ByteFile& file) {
  if (file.path.size() > kMaxPathLength) file.path.resize(kMaxPathLength);
}

// One attempt of a positioned transfer as an I/O result: 100 for a read
// that delivered fewer bytes, 101 for a write that stored fewer.
int ReadOnce(ByteFile& file, void* buffer, int32_t position, size_t count) {
  size_t done = 0;
  int e = dos::Read(file.handle, position, buffer, count, &done);
  if (e == 0 && done < count) e = dos::kReadPastEnd;
  return e;
}

int WriteOnce(ByteFile& file, const void* buffer, int32_t position, size_t count) {
  size_t done = 0;
  int e = dos::Write(file.handle, position, buffer, count, &done);
  if (e == 0 && done < count) e = dos::kDiskFull;
  return e;
}

bool Busy(int e) { return e == dos::kAccessDenied || e == dos::kLockViolation; }

// The waits and the one catch-up of a positioned transfer; answers the last
// I/O result.
template <typename Attempt>
int TryTransfer(ByteFile& file, Attempt attempt) {
  bool first = true;
  int tries = 0;
  bool again;
  int e;
  do {
    again = false;
    e = attempt();
    if (e == dos::kReadPastEnd && first) {
      RefreshFileSize(file);
      again = true;
    }
    if (Busy(e)) {
      ReleaseTimeSlice(kWaitTicks);
      ++tries;
    }
    first = false;
  } while (again || (Busy(e) && tries <= kTransferRetries));
  return e;
}

template <typename Attempt>
void Transfer(ByteFile& file, FileOperation operation, Attempt attempt) {
  int e = TryTransfer(file, attempt);
  if (e != 0) ReportFileError(file, operation, e);
}

[[noreturn]] void ShareStop(std::string_view text) {
  console::WriteLine();
  console::WriteKept(text);
  run_log::Line('!', text);
  rt::Halt(kShareStop);
}

std::string_view FileOperationWord(FileOperation operation) {
  switch (operation) {
    case FileOperation::Read:
      return "READ";
    case FileOperation::Write:
      return "WRITE";
    case FileOperation::Lock:
      return "LOCK";
    case FileOperation::Unlock:
      return "UNLOCK";
  }
  return "";
}

void WriteFileErrorLine(const ByteFile& file, FileOperation operation, int code) {
  std::string line(FileOperationWord(operation));
  line += " Error ";
  line += std::to_string(code);
  line += " on file ";
  line += file.path;
  console::WriteKept(line);
  run_log::Line('!', line);
}

}  // namespace

bool SharingEnabled() { return sharingEnabled; }
void SetSharingEnabled(bool on) { sharingEnabled = on; }

void ShareStartup() {
  dos::Version(&dosMajor, &dosMinor);
  sharingEnabled = false;
}

void ResetShare() {
  dosMajor = 0;
  dosMinor = 0;
  sharingEnabled = false;
}

int OpenByteFile(ByteFile& file) {
  CutPath(file);
  dos::Handle h = dos::kNoHandle;
  int e = dos::Open(file.path, dos::Access::kReadWrite, &h);
  if (e == 0) file.handle = h;
  return e;
}

int CreateByteFile(ByteFile& file) {
  CutPath(file);
  dos::Handle h = dos::kNoHandle;
  int e = dos::Create(file.path, &h);
  if (e == 0) file.handle = h;
  return e;
}

int CloseByteFile(ByteFile& file) {
  if (file.handle == dos::kNoHandle) return 0;
  int e = dos::Close(file.handle);
  file.handle = dos::kNoHandle;
  return e;
}

int32_t ByteFileSize(const ByteFile& file) {
  int64_t size = 0;
  rt::IoCheck(dos::FileSize(file.handle, &size));
  return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

void ReadAt(ByteFile& file, void* buffer, int32_t position, size_t count) {
  Transfer(file, FileOperation::Read, [&] { return ReadOnce(file, buffer, position, count); });
}

void WriteAt(ByteFile& file, const void* buffer, int32_t position, size_t count) {
  Transfer(file, FileOperation::Write, [&] { return WriteOnce(file, buffer, position, count); });
}

int32_t RefreshFileSize(ByteFile& file) {
  int32_t mine = ByteFileSize(file);
  ByteFile second;
  second.path = file.path;
  if (OpenByteFile(second) != 0) return mine;
  // The second handle is closed before any failure ends the run: no exit
  // step knows of it.
  int64_t size = 0;
  int e = dos::FileSize(second.handle, &size);
  if (e != 0) {
    CloseByteFile(second);
    rt::IoCheck(e);
  }
  int32_t real = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  if (real > mine) {
    // The same bytes go back to the same place through the old handle,
    // which makes that handle see the size on disk.
    std::vector<uint8_t> buffer(std::min<size_t>(static_cast<size_t>(real - mine), kRefreshPiece));
    for (int32_t at = mine; at < real;) {
      size_t n = std::min<size_t>(buffer.size(), static_cast<size_t>(real - at));
      e = TryTransfer(second, [&] { return ReadOnce(second, buffer.data(), at, n); });
      if (e != 0) {
        CloseByteFile(second);  // the path stays for the error line
        ReportFileError(second, FileOperation::Read, e);
      }
      e = TryTransfer(file, [&] { return WriteOnce(file, buffer.data(), at, n); });
      if (e != 0) {
        CloseByteFile(second);
        ReportFileError(file, FileOperation::Write, e);
      }
      at += static_cast<int32_t>(n);
    }
  }
  rt::IoCheck(CloseByteFile(second));
  return std::max(mine, real);
}

void CommitFile(ByteFile& file) {
  if (!DosBelow330()) {
    dos::Commit(file.handle);
    return;
  }
  // Before 3.30 there is no commit call; closing a duplicate flushes.
  dos::Handle dup = dos::kNoHandle;
  if (dos::Dup(file.handle, &dup) == 0) dos::Close(dup);
}

int LockRegion(dos::LockMode mode, dos::Handle handle, int32_t position, int32_t length) {
  if (!sharingEnabled) return 0;
  if (DosBelow330()) {
    console::WriteKept("DOS 3.3 or higher is required for running multinode systems.");
    rt::Halt(kShareStop);
  }
  int tries = 0;
  int r;
  do {
    r = dos::LockRange(handle, mode, position, length);
    if (r == 0) break;
    switch (r) {
      case 1:
        ShareStop("Share not detected.  Load SHARE.EXE or equivalent.");
      case dos::kInvalidHandle:
        ShareStop("Invalid file handle");
      case dos::kSharingBufferOverflow:
        ShareStop("SHARE buffer overflow");
      default:
        ReleaseTimeSlice(kWaitTicks);
        ++tries;
    }
  } while (tries <= kLockRetries);
  return r;
}

void ReportFileError(const ByteFile& file, FileOperation operation, int code) {
  WriteFileErrorLine(file, operation, code);
  rt::Halt(kShareStop);
}

void WarnFileError(const ByteFile& file, FileOperation operation, int code) {
  WriteFileErrorLine(file, operation, code);
}
