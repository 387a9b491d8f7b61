// The console's writes on each host: whole texts, unconverted.
#pragma once

#include <string_view>

namespace console::host {

// Standard output; what the programs printed through stdio goes first.
void WriteOut(std::string_view text);
// Standard error, which is never buffered.
void WriteErr(std::string_view text);

}  // namespace console::host
