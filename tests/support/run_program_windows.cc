#include <stdexcept>

#include "support/run_program.h"

namespace testing_support {

// Windows has no fork; the tests that need one are left out of its list.
RunResult RunInChild(const std::function<void()>&) {
  throw std::runtime_error("RunInChild needs fork, which Windows does not have");
}

}  // namespace testing_support
