// What the Windows implementation of the DOS services shares: its error
// table and the conversion of the program's UTF-8 paths for the W calls.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

// The DOS code for a Windows error (GetLastError); never 64, 66, 69, 75,
// 78 or above 255, so that no failure reads as another exit.
int ErrorFromWindows(uint32_t err);

std::wstring WidePath(const std::string& utf8);
std::string Utf8FromWide(const wchar_t* text, size_t length);

}  // namespace dos
