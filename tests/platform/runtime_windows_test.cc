// The address of a run-time error on Windows: an offset in the module, the
// same for every run whatever address Windows loaded the program at.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/runtime.h"

namespace {

__attribute__((noinline)) void SomeCode() { asm volatile(""); }

TEST(WindowsRuntime, TheErrorAddressIsAnOffsetInTheModule) {
  auto base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  ASSERT_NE(base, nullptr);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  uintptr_t size = nt->OptionalHeader.SizeOfImage;

  char text[10];
  const void* where = reinterpret_cast<const void*>(&SomeCode);
  rt::FormatAddress(where, text);
  std::string s(text);
  ASSERT_EQ(s.size(), 9u);
  ASSERT_EQ(s[4], ':');
  uintptr_t offset = std::strtoul((s.substr(0, 4) + s.substr(5)).c_str(), nullptr, 16);
  EXPECT_EQ(offset, (reinterpret_cast<uintptr_t>(where) - reinterpret_cast<uintptr_t>(base)) &
                        0xFFFFFFFFu);
  EXPECT_LT(offset, size);
}

}  // namespace
