#include "platform/run_log.h"

#include <cstdio>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "platform/host_path.h"
#include "platform/runtime.h"

namespace run_log {

namespace {

dos::Handle handle = dos::kNoHandle;
std::string logPath;
EndText endText = nullptr;
void* endContext = nullptr;
// A line whose writing ends the run (no memory left for it) must not be
// written again by the end it caused.
bool writing = false;
Level level = Level::kNormal;
// The sysop's lines of the run before the log was open; a run that prints
// more than this before has a log of its lines already on standard error.
std::vector<std::string> held;
constexpr size_t kMostHeld = 1000;
size_t heldDropped = 0;

// Runs append to one log under a lock on a byte far beyond its text, so
// that two lines never take the same place. A line's write is short: a few
// tries are ample, and a log that stays locked is written all the same.
constexpr int64_t kAppendLockOffset = int64_t{1} << 62;
constexpr int kAppendLockTries = 20;

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void Complain(const char* what, int code) {
  console::Note("korridan: log " + logPath + dos::MappedNote(logPath) + ": " + what + ": " +
                dos::ErrorPhrase(code) +
                "; the run goes on without it");
}

// The log is UTF-8; a line that is not carries the code page's bytes.
std::string AsUtf8(std::string_view text) {
  std::string line = dos::host_path::LogText(text);
  return IsValidUtf8(line) ? line : Cp437ToUtf8(line);
}

void HearNote(std::string_view line) {
  // The log's lines name the program already.
  constexpr std::string_view kOwnName = "korridan: ";
  if (line.substr(0, kOwnName.size()) == kOwnName) line.remove_prefix(kOwnName.size());
  if (handle != dos::kNoHandle) {
    Line('!', AsUtf8(line));
  } else if (held.size() < kMostHeld) {
    held.push_back(AsUtf8(line));
  } else {
    ++heldDropped;
  }
}

void EndStep() {
  if (handle == dos::kNoHandle) return;
  int code = rt::ExitCode();
  Line('*', endText != nullptr ? endText(endContext, code)
                               : "end, exit code " + std::to_string(code));
  Close();
}

int Append(const std::string& text) {
  bool locked = false;
  for (int i = 0; i < kAppendLockTries && !locked; ++i) {
    locked = dos::LockRange(handle, dos::LockMode::kLock, kAppendLockOffset, 1) == dos::kOk;
    if (!locked) dos::Idle();
  }
  int64_t end = 0;
  int e = dos::FileSize(handle, &end);
  size_t done = 0;
  if (e == dos::kOk) e = dos::Write(handle, end, text.data(), text.size(), &done);
  if (e == dos::kOk && done != text.size()) e = dos::kDiskFull;
  if (locked) dos::LockRange(handle, dos::LockMode::kUnlock, kAppendLockOffset, 1);
  return e;
}

}  // namespace

bool Open(const std::string& path) {
  Close();
  logPath = path;
  dos::Handle h = dos::kNoHandle;
  int e = dos::Open(path, dos::Access::kReadWrite, &h);
  if (e == dos::kFileNotFound) {
    e = dos::CreateNew(path, &h);
    // Another run created it meanwhile.
    if (e == dos::kFileExists) e = dos::Open(path, dos::Access::kReadWrite, &h);
  }
  if (e != dos::kOk) {
    Complain("cannot be opened", e);
    return false;
  }
  handle = h;
  rt::AddLastExitStep(&EndStep);
  return true;
}

bool IsOpen() { return handle != dos::kNoHandle; }

void Line(char mark, std::string_view text) {
  if (handle == dos::kNoHandle || writing) return;
  if (level == Level::kQuiet && mark != '*' && mark != '!') return;
  writing = true;
  std::string line = FormatLine(mark, text, dos::GetDate(), dos::GetTime());
  int e = Append(dos::host_path::LogText(line));
  writing = false;
  if (e == dos::kOk) return;
  // Closed first: the complaint is a sysop's line, which the log hears.
  Close();
  Complain("cannot be written", e);
}

void SetLevel(Level l) { level = l; }
Level CurrentLevel() { return level; }

void TakeNotes() { console::SetNoteListener(&HearNote); }

void WriteHeld() {
  std::vector<std::string> lines;
  lines.swap(held);
  for (const std::string& line : lines) Line('!', line);
  if (heldDropped > 0) {
    Line('!', std::to_string(heldDropped) + " more lines of standard error are not in the log");
  }
  heldDropped = 0;
}

void SetEndText(EndText text, void* context) {
  endText = text;
  endContext = context;
}

void Close() {
  if (handle == dos::kNoHandle) return;
  dos::Close(handle);
  handle = dos::kNoHandle;
}

std::string FormatLine(char mark, std::string_view text, const dos::Date& date,
                       const dos::Time& time) {
  int month = date.month >= 1 && date.month <= 12 ? date.month : 1;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%c %02d %s %02d:%02d:%02d [korridan] ", mark, date.day % 100,
                kMonths[month - 1], time.hour % 100, time.minute % 100, time.second % 100);
  std::string line = stamp;
  line.append(text);
  line += '\n';
  return line;
}

void Reset() {
  Close();
  writing = false;
  level = Level::kNormal;
  held.clear();
  heldDropped = 0;
  console::SetNoteListener(nullptr);
  logPath.clear();
  endText = nullptr;
  endContext = nullptr;
}

}  // namespace run_log
