// The run-time error address on Windows: an offset in the module that
// holds the code.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/runtime.h"

namespace rt {

void FormatAddress(const void* where, char out[10]) {
  uintptr_t addr = reinterpret_cast<uintptr_t>(where);
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(where), &module) != 0 &&
      module != nullptr) {
    addr -= reinterpret_cast<uintptr_t>(module);
  }
  std::snprintf(out, 10, "%04X:%04X", static_cast<unsigned>((addr >> 16) & 0xFFFF),
                static_cast<unsigned>(addr & 0xFFFF));
}

}  // namespace rt
