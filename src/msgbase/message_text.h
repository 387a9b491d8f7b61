// The body of a message in memory before it is stored: at most 400 lines,
// each a counted string of up to 255 bytes in a block of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>


inline constexpr int16_t MaxTextLines = 400;
// Every line block has room for at least this many characters, so that a
// short line can be rewritten in place by a longer text up to that size.
inline constexpr size_t kMinLineRoom = 77;
inline constexpr size_t kMaxLineLength = 255;

// One line: a counted string (length byte, then the characters) with room
// for `capacity` characters. A block is never enlarged; EncodeLine rewrites
// a line in place with a result that is never longer.
struct LineBlock {
  uint8_t capacity = 0;
  std::unique_ptr<uint8_t[]> counted;  // capacity + 1 bytes

  uint8_t length() const { return counted[0]; }
  std::string_view text() const {
    return {reinterpret_cast<const char*>(counted.get() + 1), counted[0]};
  }
};

struct MessageText {
  int16_t lineCount = 0;
  // Slot i (1-based) is lines[i - 1]; an empty slot holds no block.
  std::array<std::unique_ptr<LineBlock>, MaxTextLines> lines;
};

// A line of the text, 1 <= i <= lineCount.
inline LineBlock& TextLine(MessageText& text, int i) { return *text.lines[static_cast<size_t>(i - 1)]; }
inline const LineBlock& TextLine(const MessageText& text, int i) {
  return *text.lines[static_cast<size_t>(i - 1)];
}

void ClearText(MessageText& text);
// REQUIRES: text.lineCount < MaxTextLines. A line longer than 255 bytes is
// cut to 255. Exhausted memory ends the run with run-time error 203.
void AddLine(MessageText& text, std::string_view line);
// Releases every line and the text itself; `text` is empty afterwards.
void DisposeText(std::unique_ptr<MessageText>& text);

