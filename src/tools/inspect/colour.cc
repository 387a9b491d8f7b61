/*
 * Turns colour codes into ANSI escape sequences in one pass: RenderColours asks ColourAt at each
 * position, skips the code when one is found, and copies anything else, unknown codes included,
 * unchanged.
 */
#include "tools/inspect/colour.h"

namespace {

struct Colour {
  const char* code;
  const char* ansi;
};

// Black is shown as dark grey, so that it stays readable on a dark screen.
constexpr Colour kColours[] = {
    {"bk", "\x1b[90m"}, {"bl", "\x1b[34m"}, {"gr", "\x1b[32m"}, {"cy", "\x1b[36m"},
    {"re", "\x1b[31m"}, {"ma", "\x1b[35m"}, {"br", "\x1b[33m"}, {"gy", "\x1b[37m"},
    {"ye", "\x1b[93m"}, {"wh", "\x1b[97m"}, {"no", "\x1b[0m"},
};

const Colour* ColourAt(std::string_view text, size_t i) {
  // Two characters must follow the backslash: in a text of 3 only i = 0 passes, so a code cut off
  // at the end stays text.
  if (i + 2 >= text.size() || text[i] != '\\') return nullptr;
  for (const Colour& c : kColours) {
    if (text[i + 1] == c.code[0] && text[i + 2] == c.code[1]) return &c;
  }
  return nullptr;
}

}  // namespace

std::string RenderColours(std::string_view text) {
  std::string out;
  bool coloured = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (const Colour* c = ColourAt(text, i)) {
      out += c->ansi;
      coloured = true;
      i += 2;
    } else {
      out += text[i];
    }
  }
  if (coloured) out += "\x1b[0m";
  return out;
}
