#include "platform/console.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/console_host.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace console {

namespace {
std::string* capture = nullptr;
std::string* noteCapture = nullptr;
bool utf8Output = false;
bool quiet = false;
// Under -q: the text of the line being written that was not shown.
std::string unshown;
bool keptShown = false;
NoteListener noteListener = nullptr;

// Standard output waits here until a few KB are together, or a Flush; at
// a terminal also until a line is done and a moment has passed since the
// last write, so that the sysop watches the run go on without a write per
// line (a console window of Wine takes a millisecond for each).
constexpr size_t kPendingLimit = 4096;
constexpr auto kWatchedPace = std::chrono::milliseconds(50);
std::string pending;
bool lineByLine = false;
bool flushAtExit = false;
std::chrono::steady_clock::time_point lastWrite;

void FlushPending() {
  if (pending.empty()) return;
  host::WriteOut(pending);
  pending.clear();
  if (lineByLine) lastWrite = std::chrono::steady_clock::now();
}

void FlushAtExit() { FlushPending(); }

bool IsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = dos::UpperAsciiChar(a[i]);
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
  // A return from main ends the run without the exit chain.
  if (!flushAtExit) flushAtExit = std::atexit(FlushAtExit) == 0;
  pending.append(text);
  if (pending.size() >= kPendingLimit ||
      (lineByLine && text.find('\n') != std::string_view::npos &&
       std::chrono::steady_clock::now() - lastWrite >= kWatchedPace)) {
    FlushPending();
  }
}

}  // namespace

void Write(std::string_view text) {
  if (!quiet) {
    Show(text);
    return;
  }
  size_t end = text.rfind('\n');
  if (end == std::string_view::npos) {
    unshown.append(text);
  } else {
    unshown.assign(text.substr(end + 1));
  }
}

void WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
}

void SetQuiet(bool on) {
  quiet = on;
  unshown.clear();
  keptShown = false;
}
bool Quiet() { return quiet; }

void WriteKept(std::string_view text) {
  if (quiet) {
    keptShown = true;
    Show(unshown);
    unshown.clear();
  }
  Show(text);
  Show("\n");
}

bool KeptShown() { return keptShown; }

void Flush() {
  if (capture != nullptr) return;
  FlushPending();
  std::fflush(stdout);
}

void SetLineByLine(bool on) { lineByLine = on; }

void Note(std::string_view line) {
  NoteLogged(line);
  if (noteListener != nullptr) noteListener(line);
}

void NoteLogged(std::string_view line) {
  if (noteCapture != nullptr) {
    noteCapture->append(line);
    noteCapture->append("\n");
  } else {
    Flush();
    std::string text(line);
    text += '\n';
    host::WriteErr(text);
  }
}

void SetNoteListener(NoteListener listener) { noteListener = listener; }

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
