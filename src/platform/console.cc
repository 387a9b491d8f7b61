#include "platform/console.h"

#include <cstdio>

namespace console {

namespace {
std::string* capture = nullptr;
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

void SetCapture(std::string* sink) { capture = sink; }

}  // namespace console
