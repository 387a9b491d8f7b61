// The host BBS's colour codes: a backslash and two lower-case letters.
#pragma once

#include <string>
#include <string_view>

// The text with every known colour code turned into a terminal colour; the
// colour is reset at the end.
std::string RenderColours(std::string_view text);
