// What the Windows implementation of the DOS services shares: its error
// table and the program's form of Windows paths and names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// The DOS code for a Windows error (GetLastError); never 64, 66, 69, 75,
// 78 or above 255, so that no failure reads as another exit.
int ErrorFromWindows(uint32_t err);

// The program's form of a Windows path or name: each character of code
// page 437 is its byte there, so that a DOS name is its own host name;
// any other character is the byte 1 and its UTF-8 (no Windows name holds
// a byte 1), which no DOS name can hold. Every name survives the round.
std::wstring WidePath(std::string_view host);
std::string HostFromWide(const wchar_t* text, size_t length);
// The bytes of a text in that form with each other character in UTF-8.
std::string BytesShown(std::string_view host);
// A text in UTF-8 in which host paths in that form may stand: its UTF-8
// kept, each other byte beyond ASCII taken as code page 437.
std::string Utf8Shown(std::string_view text);
// A text the sysop wrote: UTF-8 when it is valid UTF-8 beyond ASCII, else
// code page 437, in the program's form.
std::string HostFromText(std::string_view text);

}  // namespace dos
