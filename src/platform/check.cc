#include "platform/check.h"

#include <cstdio>
#include <cstdlib>

namespace check {

// Straight to the C library: the console and the exit chain may be what
// broke the condition.
void Failed(const char* condition, const char* file, int line) {
  std::fflush(stdout);
  std::fprintf(stderr, "korridan: internal check failed at %s:%d: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace check
