#include "platform/console.h"

#include <cstdio>

namespace console {

namespace {
std::string* capture = nullptr;
std::string* sysopCapture = nullptr;
}

void Write(std::string_view text) {
  if (capture != nullptr) {
    capture->append(text);
    return;
  }
  if (text.empty()) return;  // an empty view may carry a null pointer
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
}

void Flush() {
  if (capture == nullptr) std::fflush(stdout);
}

void SysopLine(std::string_view text) {
  if (sysopCapture != nullptr) {
    sysopCapture->append(text);
    sysopCapture->append("\n");
    return;
  }
  Flush();
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void SetCapture(std::string* sink) { capture = sink; }
void SetSysopCapture(std::string* sink) { sysopCapture = sink; }

}  // namespace console
