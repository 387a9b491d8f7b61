// Host files addressed in bytes, shared with the other nodes of the BBS.
//
// Positioned transfers either complete or end the run: a busy file (access
// denied, lock violation) is waited out, a read past the end is answered
// once by catching up with what other nodes appended, and whatever still
// fails prints the file error line and ends the run with exit code 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

inline constexpr size_t kMaxPathLength = 79;

// An open DOS file and the path it was opened by (shown in error lines).
struct ByteFile {
  dos::Handle handle = dos::kNoHandle;
  std::string path;  // cut to kMaxPathLength when the file is opened
};

// Process-wide state: region locking between nodes happens only when the
// host has more than one node. Off from start-up until the host
// configuration sets it.
bool SharingEnabled();
void SetSharingEnabled(bool on);

// Start-up: takes the DOS version once and switches sharing off.
void ShareStartup();
// Tests: the state before start-up (sharing off, no DOS version taken).
void ResetShare();

// Opens the existing file at file.path read/write, deny none. Answers the
// DOS code; the handle is set only on success.
int OpenByteFile(ByteFile& file);
// Creates (or truncates) the file at file.path; answers the DOS code.
int CreateByteFile(ByteFile& file);
// Closes the handle if there is one; answers the DOS code of the close.
int CloseByteFile(ByteFile& file);
// The size as seen through this handle; a failure is a run-time I/O error.
int32_t ByteFileSize(const ByteFile& file);

// Exactly `count` bytes at `position`, or the run ends.
void ReadAt(ByteFile& file, void* buffer, int32_t position, size_t count);
void WriteAt(ByteFile& file, const void* buffer, int32_t position, size_t count);

// Brings the size this handle sees up to the size on disk by rewriting the
// appended tail through it; answers the size it now sees.
int32_t RefreshFileSize(ByteFile& file);

// Makes DOS write the file's buffers and directory entry to disk.
void CommitFile(ByteFile& file);

// DOS byte-range lock or unlock with the waits between nodes; 0 = done,
// else the last DOS code. Ends the run (exit code 2) without SHARE, on a bad
// handle, on a SHARE buffer overflow, or with sharing on under DOS < 3.30.
int LockRegion(dos::LockMode mode, dos::Handle handle, int32_t position, int32_t length);

// The operation a file error line names: "READ", "WRITE", "LOCK", "UNLOCK".
enum class FileOperation : uint8_t { Read, Write, Lock, Unlock };

// "<operation> Error <code> on file <path>", then the end of the run with
// exit code 2: after a failed transfer the caller has nothing to go on
// with.
[[noreturn]] void ReportFileError(const ByteFile& file, FileOperation operation, int code);
// The same line, and the caller goes on: a refused lock or unlock.
void WarnFileError(const ByteFile& file, FileOperation operation, int code);
