// The code page of the BBS's nodes and of most TIC files, against UTF-8.
#pragma once

#include <string>
#include <string_view>

// `text` in code page 437 as UTF-8.
std::string Cp437ToUtf8(std::string_view text);
