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

// A line for the sysop beside the documented output: standard error, after
// what the console holds so far, so that both keep their order.
void SysopLine(std::string_view text);

// Tests capture the console: while a capture is set, text goes to it
// instead of standard output.
void SetCapture(std::string* sink);
void SetSysopCapture(std::string* sink);

}  // namespace console
