// The compressed form of a stored message line, shared with the host BBS,
// which decodes it. Three stages: common letter groups become control
// bytes, runs of four or more equal bytes become (1, n, c), and a space
// with a byte after it is folded into that byte's top bit. A leading flag
// byte (4 letter groups, 2 spaces, 6 both) tells the decoder which of the
// letter-group and space stages changed the line; runs need no flag.
#pragma once

#include <cstdint>

#include "msgbase/message_text.h"


inline constexpr uint8_t kFlagGroups = 4;
inline constexpr uint8_t kFlagSpaces = 2;
inline constexpr uint8_t kRunMarker = 1;

// The letter group of substitution code 3..31; empty for 13 and 26, which
// are never produced (a carriage return or a Ctrl-Z in the stored text
// would end the line or the file for the host's readers).
std::string_view SubstitutionGroup(uint8_t code);
bool IsSubstitutionCode(uint8_t byte);

// Encodes the counted string in place (length byte, then the bytes). The
// result is never longer than the input, so it fits the line's own block.
void EncodeLine(uint8_t* counted);
inline void EncodeLine(LineBlock& line) { EncodeLine(line.counted.get()); }

