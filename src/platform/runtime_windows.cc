// The run-time error address on Windows: an offset in the module that
// holds the code.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_windows.h"
#include "platform/runtime.h"

namespace rt {

void FormatAddress(const void* where, char out[10]) {
  uintptr_t addr = reinterpret_cast<uintptr_t>(where);
  HMODULE module = nullptr;
  // The module's reference count stays unchanged, so there is nothing to release. When the lookup
  // fails, the low 32 bits of the address itself are printed.
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(where), &module) != 0 &&
      module != nullptr) {
    addr -= reinterpret_cast<uintptr_t>(module);
  }
  // Offset 0x12345 prints as "0001:2345": nine characters and the terminator fill out.
  std::snprintf(out, 10, "%04X:%04X", static_cast<unsigned>((addr >> 16) & 0xFFFF),
                static_cast<unsigned>(addr & 0xFFFF));
}

void TakeArguments(int* argc, char*** argv) {
  // Static, since argv points into both after the return.
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  // On failure the caller's argc and argv stand as they were.
  if (wide == nullptr) return;
  texts.clear();
  for (int i = 0; i < n; ++i) texts.push_back(dos::HostFromWide(wide[i], wcslen(wide[i])));
  LocalFree(wide);
  pointers.clear();
  // Pointers are taken once texts is complete: growing it could move the strings.
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  *argc = n;
  *argv = pointers.data();
}

}  // namespace rt
