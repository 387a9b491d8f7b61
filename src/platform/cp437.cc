#include "platform/cp437.h"

// Placeholder until the code page table lands: bytes pass as they are.
std::string Cp437ToUtf8(std::string_view text) { return std::string(text); }
