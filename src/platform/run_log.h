// The run's log file (LOG in KORRIDAN.CFG): one line per event, appended,
// in the form the FidoNet tools use:
//
//   <mark> DD Mon HH:MM:SS [korridan] <text>
//
// in local time from the platform clock. Marks: '*' the start and the end
// of a run, '+' a file announced or a subboard posted, ':' a file already
// announced, '!' what went wrong.
//
// The log is opened anew by every run, so that logrotate may move it
// between runs. It is a record for the sysop, never a cause: a log that
// cannot be opened or written is named once on standard error, and the run
// goes on with the same exit code.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

namespace run_log {

// LOGLEVEL: kNormal sums up the files already announced in one line,
// kVerbose gives each its line, kQuiet keeps only the start, the end and
// the '!' lines.
enum class Level : unsigned char { kNormal, kVerbose, kQuiet };
void SetLevel(Level level);
Level CurrentLevel();

// Opens `path` (a DOS or host path, resolved as every path of the run) for
// appending, creating it when missing. False, after one standard-error
// line, when it cannot be opened: the run goes on without a log. Adds the
// step that writes the end line (SetEndText) after every other exit step.
bool Open(const std::string& path);
bool IsOpen();

// Appends one line when the log is open. `text` is UTF-8: callers convert
// the CP437 values of the run's files. A write that fails closes the log,
// with one standard-error line.
void Line(char mark, std::string_view text);

// From now on every sysop's line (console::Note) goes to the log as a '!'
// line too; those written before the log opens are held for WriteHeld.
void TakeNotes();
// Writes the held lines, once the start line is written.
void WriteHeld();

// The text of the end line, from the exit code; the run sets it once it
// knows what its end line is to say, with the state it reads (which
// must outlive the exit chain).
using EndText = std::string (*)(void* context, int exitCode);
void SetEndText(EndText text, void* context);

// Writes nothing more; the end line is not written.
void Close();

// The line for `mark` and `text` at that date and time, line feed included.
std::string FormatLine(char mark, std::string_view text, const dos::Date& date,
                       const dos::Time& time);

// Tests: no log open, no end text, as at start-up.
void Reset();

}  // namespace run_log
