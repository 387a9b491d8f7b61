#include "platform/console.h"

#include <cstdio>

namespace console {

namespace {
std::string* capture = nullptr;
std::string* noteCapture = nullptr;
bool quiet = false;

void Show(std::string_view text) {
  if (capture != nullptr) {
    capture->append(text);
    return;
  }
  if (text.empty()) return;  // an empty view may carry a null pointer
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

void Write(std::string_view text) {
  if (!quiet) Show(text);
}

void WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
}

void SetQuiet(bool on) { quiet = on; }
bool Quiet() { return quiet; }

void WriteKept(std::string_view text) {
  Show(text);
  Show("\n");
}

void WriteKept(std::string_view lead, std::string_view text) {
  if (quiet) Show(lead);
  WriteKept(text);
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
