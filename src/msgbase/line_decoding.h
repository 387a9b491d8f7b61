// Reading a stored message line back into the line that was encoded: the
// inverse of EncodeLine (line_encoding.h), for the tools that read a base
// and for tests. The program itself only encodes.
#pragma once

#include <string>
#include <string_view>

// The line whose encoding is `stored`. The stored form is ambiguous in
// rare cases (a literal byte 1, a run length of 32 or of 128 and more under
// space folding, a first byte that reads as a flag); the first reading that
// encodes to the stored bytes again is taken, preferring a flagged reading
// to a plain one, runs to literal run markers and short runs to long ones.
//
// The search is bounded: damaged input, or a line with more ambiguous
// places than the bound lets it try, ends it. *exact, when given, tells
// whether a reading that encodes to `stored` was found; when none was, the
// answer is a best-effort plain reading and *exact is false.
std::string DecodeStoredLine(std::string_view stored, bool* exact = nullptr);
