#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/console_host.h"
#include "platform/dos.h"
#include "platform/dos_windows.h"
#include "platform/host_path.h"

namespace console {

// A console window shows the code page's letters as they are when its
// output code page is 437; one set to UTF-8 (65001) needs them converted.
void DecideCharset() {
  SetUtf8Output(dos::IsTerminal(1) && GetConsoleOutputCP() == CP_UTF8);
  SetLineByLine(dos::IsTerminal(1));
  // What the tools print through stdio: unbuffered into a console or NUL,
  // the C library writes it a byte a call. Flush and every note empty it.
  std::setvbuf(stdout, nullptr, _IOFBF, 4096);
}

namespace host {

namespace {

constexpr size_t kMaxWrite = size_t{1} << 20;

void WriteAll(HANDLE out, const std::string& bytes) {
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    auto want = static_cast<DWORD>(std::min(bytes.size() - done, kMaxWrite));
    if (WriteFile(out, bytes.data() + done, want, &put, nullptr) == 0 || put == 0) return;
    done += put;
  }
}

// Every line gets the platform's CR LF, as a text-mode stream gives it.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 1);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

void WriteOut(std::string_view text) {
  std::fflush(stdout);
  WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), WithCrLf(text));
}

// A console window is given the characters, whatever its code page; a
// redirected standard error gets the bytes, with the names that have no
// code-page-437 form in UTF-8.
void WriteErr(std::string_view text) {
  std::fflush(stderr);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(err, &mode) != 0) {
    std::wstring wide = dos::WidePath(WithCrLf(text));
    DWORD put = 0;
    if (WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr) != 0) {
      return;
    }
  }
  WriteAll(err, WithCrLf(dos::host_path::TextBytes(text)));
}

}  // namespace host

}  // namespace console
