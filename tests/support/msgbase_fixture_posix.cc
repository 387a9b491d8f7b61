/*
 * Tries to lock a file's first 12 bytes from a forked process, whose exit code 0 means that both
 * the open and the lock succeeded.
 */
#include <vector>

#include "platform/dos.h"
#include "support/msgbase_fixture.h"
#include "support/node_processes.h"

namespace testing_support {

bool OtherProcessCanLock(const std::string& dosPath) {
  std::vector<pid_t> node = StartNodes(1, [&](int) {
    dos::Handle h = dos::kNoHandle;
    int rc = dos::Open(dosPath, dos::Access::kReadWrite, &h);
    if (rc == 0) rc = dos::LockRange(h, dos::LockMode::kLock, 0, 12);
    return rc == 0 ? 0 : 1;
  });
  // A refused fork gives no pid and so answers false too.
  return node.size() == 1 && NodeExitStatus(node[0]) == 0;
}

}  // namespace testing_support
