#include "support/node_processes.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

std::vector<pid_t> StartNodes(int count, const std::function<int(int node)>& body) {
  std::vector<pid_t> pids;
  for (int node = 0; node < count; ++node) {
    pid_t pid = fork();
    if (pid < 0) break;
    // _exit: the test's exit steps and buffers are the parent's.
    if (pid == 0) _exit(body(node));
    pids.push_back(pid);
  }
  return pids;
}

int NodeExitStatus(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
