// Nodes of a BBS as processes of their own: forks of the test, each doing
// its share and ending with that share's answer as its exit code.
#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

namespace testing_support {

// Starts `count` nodes, each running body(node) and exiting with its answer;
// fewer pids come back when the host refuses a fork.
std::vector<pid_t> StartNodes(int count, const std::function<int(int node)>& body);
// A node's exit code; -1 when it did not end by exiting.
int NodeExitStatus(pid_t pid);

}  // namespace testing_support
