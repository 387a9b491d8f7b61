/*
 * Forks a child that opens the file afresh and tries to lock bytes 0 to 11; exit code 0 means yes,
 * and a child ended by a signal counts as no.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos.h"
#include "support/msgbase_fixture.h"

namespace testing_support {

bool OtherProcessCanLock(const std::string& dosPath) {
  pid_t pid = fork();
  if (pid == 0) {
    dos::Handle h = dos::kNoHandle;
    int rc = dos::Open(dosPath, dos::Access::kReadWrite, &h);
    if (rc == 0) rc = dos::LockRange(h, dos::LockMode::kLock, 0, 12);
    _exit(rc == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
