// The console: standard output. Text is buffered; Flush shows it at once
// where a line is left open for the user to watch.
#pragma once

#include <string>
#include <string_view>

namespace console {

// While the output is in UTF-8 (below), the code page's bytes 128..255
// are written as their characters.
void Write(std::string_view text);
// Ends the line with the platform's own line end.
void WriteLine(std::string_view text = {});
void Flush();
// Whether finished lines are shown as the run goes on (a terminal, a
// console window: written when a line ends a twentieth of a second or more
// after the last write), not only a few KB at a time; DecideCharset sets it.
void SetLineByLine(bool on);

// Quiet (-q): Write and WriteLine show nothing on standard output; only the
// lines the run keeps for an unattended sysop (a failure, the totals, the
// end of a failed run) are shown, through WriteKept.
void SetQuiet(bool on);
bool Quiet();
// A line that stays on standard output when quiet: `text`, then the end
// of the line. When quiet, what Write gave of the same line before comes
// out in front of it, so that a kept line is always a line the run shows
// without -q.
void WriteKept(std::string_view text);
// Whether a kept line was shown while quiet: the quiet run has told of a
// failure.
bool KeptShown();

// A line for the sysop beside the console's documented output: a hint, a
// warning, the file a failure was about. It goes to standard error, after
// the console's pending text, so the two stay in order on one screen.
void Note(std::string_view line);

// The BBS's text is in code page 437, whose box drawing and accented
// letters a Linux terminal shows only in UTF-8. So standard output is
// written in UTF-8 when it is a terminal and the locale's character set is
// UTF-8; redirected output keeps the bytes as they came. Decided once, at
// the start of a program; until then the bytes stay bytes. The sysop's
// lines on standard error carry host paths: on POSIX they stay bytes; on
// Windows a console window is given their characters, whatever its code
// page, and a file or pipe their bytes (host_path::TextBytes).
void DecideCharset();
// Whether standard output is in UTF-8; tests set it.
bool Utf8Output();
void SetUtf8Output(bool on);

// Whether the locale's character set is UTF-8, as LC_ALL, else LC_CTYPE,
// else LANG names it ("C.UTF-8", "de_DE.utf8@euro").
bool LocaleIsUtf8();

// A sysop's line that its caller writes to the log itself, with a mark of
// its own: the listener below does not hear it.
void NoteLogged(std::string_view line);

// Hears every sysop's line after it is written (the run's log); null for
// none.
using NoteListener = void (*)(std::string_view line);
void SetNoteListener(NoteListener listener);

// Tests capture the console: while a capture is set, text goes to it
// instead of standard output.
void SetCapture(std::string* sink);
// The same for the sysop's lines.
void SetNoteCapture(std::string* sink);

}  // namespace console
