/*
 * Turns the status codes of the dos layer into exceptions that name the path, so a caller of these
 * functions checks nothing after a call; the existence question alone answers with a plain value.
 */
#include "util/host_files.h"

#include "platform/dos.h"
#include "platform/dos_errors.h"

namespace host_files {

namespace {

std::string Code(int e) { return "DOS error " + std::to_string(e); }

}  // namespace

void MakeDirs(const std::string& hostPath) {
  if (int e = dos::HostMakeDirs(hostPath); e != dos::kOk) {
    throw std::runtime_error("cannot create " + hostPath + ": " + Code(e));
  }
}

void WriteFile(const std::string& hostPath, const std::string& bytes) {
  if (dos::HostWriteFile(hostPath, bytes) != dos::kOk) {
    throw std::runtime_error("cannot write " + hostPath);
  }
}

std::string ReadFile(const std::string& hostPath) {
  std::string bytes;
  bool cut = false;
  if (dos::HostReadFile(hostPath, kMaxReadBytes, &bytes, &cut) != dos::kOk) {
    throw std::runtime_error("cannot read " + hostPath);
  }
  // Looked at after the status, since a read that was cut at the limit can still have succeeded.
  if (cut) {
    throw FileTooLong(hostPath + ": " + kTooLongText);
  }
  return bytes;
}

bool FileExistsOnHost(const std::string& hostPath) {
  dos::HostStatus st;
  return dos::calls.hostStatus(hostPath, &st) == dos::kOk;
}

}  // namespace host_files
