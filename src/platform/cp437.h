// Code page 437, the character set of the BBS's nodes and of most TIC
// descriptions, and UTF-8, that of a Linux terminal and of some TICs.
//
// Bytes below 32 and 127 are control bytes in both directions, never the
// glyphs (smileys, arrows, the house) that the PC's screen showed for them:
// they pass through unchanged, so that line ends, tabs and escape sequences
// keep their meaning and the callers' own rules for control bytes apply.
// Every byte therefore survives Utf8ToCp437(Cp437ToUtf8(b)).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// The character a byte 128..255 stands for (U+00A0 for 255).
// REQUIRES: byte >= 128.
char32_t HighCharacter(uint8_t byte);

// The byte of `c` in code page 437; false when it has none. The glyphs
// the PC showed for control bytes (U+263A for byte 1) count as none.
// Characters below 128 are themselves.
bool ByteOf(char32_t c, uint8_t* out);

}  // namespace cp437

// Each byte 128..255 as its character in UTF-8; the others unchanged.
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 into code page 437, one byte a character. A character that has no
// byte there becomes one "?". So does each ill-formed piece, counted as
// Unicode recommends for its replacement character (its "maximal
// subparts"): a lead byte and the continuation bytes that could still
// have completed it are one "?", and every byte that cannot begin or go
// on a sequence is one "?" of its own. Thus a truncated E2 82 is "?",
// while an overlong C0 AF, a surrogate ED A0 80 and F4 90 80 80 (beyond
// U+10FFFF) give one "?" a byte.
std::string Utf8ToCp437(std::string_view text);

// Whether `text` is well-formed UTF-8 (plain ASCII is).
bool IsValidUtf8(std::string_view text);
// Whether `text` is well-formed UTF-8 holding at least one character beyond
// ASCII: text written in UTF-8 rather than in a code page.
bool HoldsMultiByteUtf8(std::string_view text);
