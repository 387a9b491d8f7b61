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

std::string FormatThousands(int32_t value, uint8_t width);
std::string IntToText(int32_t value);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);
void UpperCaseInPlace(std::string& s);
char LowerChar(char c);
char UpperChar(char c);
std::string ProperCase(std::string_view s);
int16_t MinInt(int16_t a, int16_t b);
int16_t MaxInt(int16_t a, int16_t b);

// A DOS find-first for the name with every attribute; false only for
// "file not found", "path not found" and "no more files".
bool FileExists(const std::string& name);
