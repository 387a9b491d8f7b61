// The run-time error address on POSIX: an offset in the loaded image.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

#include "platform/runtime.h"

namespace rt {

void FormatAddress(const void* where, char out[10]) {
  uintptr_t addr = reinterpret_cast<uintptr_t>(where);
  Dl_info info;
  if (dladdr(where, &info) != 0 && info.dli_fbase != nullptr) {
    addr -= reinterpret_cast<uintptr_t>(info.dli_fbase);
  }
  std::snprintf(out, 10, "%04X:%04X", static_cast<unsigned>((addr >> 16) & 0xFFFF),
                static_cast<unsigned>(addr & 0xFFFF));
}

void TakeArguments(int*, char***) {}

}  // namespace rt
