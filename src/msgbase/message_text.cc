/*
 * Builds and releases a message body in memory; lineCount is both the number of lines held and the
 * index of the next free slot.
 */
#include "msgbase/message_text.h"

#include <algorithm>
#include <cstring>

#include "platform/check.h"

void ClearText(MessageText& text) {
  text.lineCount = 0;
  for (auto& slot : text.lines) slot.reset();
}

void AddLine(MessageText& text, std::string_view line) {
  KORRIDAN_CHECK(text.lineCount < MaxTextLines);
  size_t length = std::min(line.size(), kMaxLineLength);
  // A 10-character line gets room 77 and 78 bytes; a 300-character one, cut to 255, gets 256.
  size_t room = std::max(kMinLineRoom, length);
  auto block = std::make_unique<LineBlock>();
  block->capacity = static_cast<uint8_t>(room);
  block->counted = std::make_unique<uint8_t[]>(room + 1);
  block->counted[0] = static_cast<uint8_t>(length);
  std::memcpy(block->counted.get() + 1, line.data(), length);
  text.lines[static_cast<size_t>(text.lineCount)] = std::move(block);
  ++text.lineCount;
}

void DisposeText(std::unique_ptr<MessageText>& text) {
  // Text already disposed of is null here, so a second call does nothing.
  if (!text) return;
  for (int i = 0; i < text->lineCount; ++i) text->lines[static_cast<size_t>(i)].reset();
  text.reset();
}

