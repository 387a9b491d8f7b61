// The console: standard output. Text is buffered; Flush shows it at once
// where a line is left open for the user to watch.
#pragma once

#include <string>
#include <string_view>

namespace console {

void Write(std::string_view text);
// Ends the line with the platform's own line end.
void WriteLine(std::string_view text = {});
void Flush();

// Quiet (-q): Write and WriteLine show nothing on standard output; only the
// lines the run keeps for an unattended sysop (a failure, the totals, the
// end of a failed run) are shown, through WriteKept.
void SetQuiet(bool on);
bool Quiet();
// A line that stays on standard output when quiet: `text`, then the end
// of the line.
void WriteKept(std::string_view text);
// Ends a kept line of which `lead` was written before with Write: when
// quiet, that part was not shown and comes out in front of `text`.
void WriteKept(std::string_view lead, std::string_view text);

// A line for the sysop beside the console's documented output: a hint, a
// warning, the file a failure was about. It goes to standard error, after
// the console's pending text, so the two stay in order on one screen.
void Note(std::string_view line);

// Tests capture the console: while a capture is set, text goes to it
// instead of standard output.
void SetCapture(std::string* sink);
// The same for the sysop's lines.
void SetNoteCapture(std::string* sink);

}  // namespace console
