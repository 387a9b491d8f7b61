#include "platform/console.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/dos.h"

namespace console {

namespace {
std::string* capture = nullptr;
std::string* noteCapture = nullptr;
bool utf8Output = false;
bool quiet = false;

bool IsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Every line shown, kept or not, converts alike.
void Show(std::string_view text) {
  // A captured console converts too, so that tests see what a terminal gets.
  std::string converted;
  if (utf8Output) {
    converted = Cp437ToUtf8(text);
    text = converted;
  }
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

bool LocaleIsUtf8() {
  // The first of these that is set and not empty rules, as for setlocale.
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (dos::GetEnv(variable, &name) && !name.empty()) break;
    name.clear();
  }
  size_t dot = name.find('.');
  if (dot == std::string::npos) return false;
  std::string_view codeset = std::string_view(name).substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  return IsAsciiNoCase(codeset, "UTF-8") || IsAsciiNoCase(codeset, "UTF8");
}

bool Utf8Output() { return utf8Output; }
void SetUtf8Output(bool on) { utf8Output = on; }

void SetCapture(std::string* sink) { capture = sink; }
void SetNoteCapture(std::string* sink) { noteCapture = sink; }

}  // namespace console
