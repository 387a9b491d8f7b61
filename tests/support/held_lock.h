// A byte-range lock held the way another node or run holds one: on an open
// file description of this process, seen by every other process.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace testing_support {

// The descriptor that holds the write lock on [start, start + length) of
// `path`; -1 when the file does not open or the lock is refused. Closing
// the descriptor lets the lock go.
inline int HoldLock(const std::string& path, int64_t start, int64_t length) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace testing_support
