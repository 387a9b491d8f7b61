// Reading a text file of the program line by line.
#pragma once

#include <cstddef>
#include <string>

#include "util/strings.h"

// Takes one line; false when no more lines are wanted.
using LineTaker = bool (*)(void* context, const std::string& line);

// Opens `path` and hands each line, cut to `limit` characters, to `take`
// until the end of the file or until `take` wants no more. Answers the
// first I/O code (0 when there was none): the program passes it to
// rt::IoCheck, a tool may read what could be read and go on.
int ReadTextLines(const std::string& path, LineTaker take, void* context,
                  size_t limit = kMaxText);

// The same with any callable `bool(const std::string&)`.
template <typename Take>
int ReadTextLines(const std::string& path, Take take, size_t limit = kMaxText) {
  return ReadTextLines(
      path,
      [](void* c, const std::string& line) -> bool { return (*static_cast<Take*>(c))(line); },
      &take, limit);
}

// `line` without the UTF-8 byte-order mark an editor may put at the start
// of a file.
std::string WithoutByteOrderMark(const std::string& line);
