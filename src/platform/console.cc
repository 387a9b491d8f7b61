#include "platform/console.h"

#include <cstdio>

namespace console {

namespace {
std::string* capture = nullptr;
std::string* noteCapture = nullptr;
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

void Note(std::string_view line) {
  if (noteCapture != nullptr) {
    noteCapture->append(line);
    noteCapture->append("\n");
    return;
  }
  Flush();
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void SetCapture(std::string* sink) { capture = sink; }
void SetNoteCapture(std::string* sink) { noteCapture = sink; }

}  // namespace console
