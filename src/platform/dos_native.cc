/*
 * Host-independent answers that the POSIX and Windows call tables share; only the file identity
 * needs a path resolved.
 */
#include "platform/dos_native.h"

#include "platform/dos_errors.h"
#include "platform/drive_map.h"

namespace dos::native {

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void Version(int* major, int* minor) {
  *major = 7;
  *minor = 10;
}

// ResolvePath can succeed for a missing name, so that is checked before the status is used.
int FileIdOf(const std::string& dosPath, FileId* out) {
  std::string host;
  bool missing = false;
  HostStatus st;
  if (int e = ResolvePath(dosPath, &host, &missing, &st); e != kOk) return e;
  if (missing) return kFileNotFound;
  out->device = st.device;
  out->inode = st.inode;
  return kOk;
}

// The fraction is dropped: 3600 seconds give 65543 ticks.
uint32_t TicksOfDay(double secondsSinceMidnight) {
  return static_cast<uint32_t>(secondsSinceMidnight * 1193180.0 / 65536.0);
}

}  // namespace dos::native
