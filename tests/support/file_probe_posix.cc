/*
 * Both questions are answered from the system's view: descriptors are matched to the file by
 * device and inode, and a forked child tries the lock and hands back the answer as its exit code.
 */
#include "support/file_probe.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/dos.h"

namespace testing_support {

int OpenHandlesOn(const std::string& hostPath) {
  namespace fs = std::filesystem;
  struct stat want {};
  if (stat(hostPath.c_str(), &want) != 0) return 0;
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    struct stat st {};
    // stat follows the descriptor's link to the file it has open.
    if (stat(entry.path().c_str(), &st) == 0 && st.st_dev == want.st_dev &&
        st.st_ino == want.st_ino) {
      ++count;
    }
  }
  return count;
}

bool OtherProcessCanLockEveryByte(const std::string& dosPath) {
  pid_t pid = fork();
  if (pid == 0) {
    dos::Handle h = dos::kNoHandle;
    int rc = dos::Open(dosPath, dos::Access::kReadWrite, &h);
    int64_t size = 0;
    if (rc == 0) rc = dos::FileSize(h, &size);
    // An empty file still gets a range of one byte: size 0 asks for length 1, size 300 for length
    // 300.
    if (rc == 0) rc = dos::LockRange(h, dos::LockMode::kLock, 0, size > 0 ? size : 1);
    // _exit skips the exit handlers and stdio buffers that fork copied from the test process.
    _exit(rc == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
