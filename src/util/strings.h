// Text and number helpers. Texts are byte strings; letter case changes for
// the ASCII letters only. Results are cut to 255 characters, the capacity
// of the program's texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kMaxText = 255;

// The first `n` characters of `s` (a counted string of capacity n).
std::string Cut(std::string_view s, size_t n);

// 64-bit, as sizes and their total may pass 2 GiB; a value below it reads
// as it always has.
std::string FormatThousands(int64_t value, uint8_t width);
std::string IntToText(int64_t value);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);
void UpperCaseInPlace(std::string& s);
char LowerChar(char c);
std::string ProperCase(std::string_view s);
// A copy in which every control byte (0..31 and 127) is a blank, so that a
// text from another system cannot drive a terminal; bytes 128..255 stay.
std::string BlankControls(std::string_view s);
int16_t MinInt(int16_t a, int16_t b);
int16_t MaxInt(int16_t a, int16_t b);
