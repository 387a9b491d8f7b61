/*
 * Checks the in-memory text of a message: AddLine appends a copy of a line in a block of its own,
 * TextLine finds it by a number counted from 1, and ClearText and DisposeText let the lines go.
 * ClearText comes first on each new text.
 */
#include "msgbase/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageTextTest, BlocksHaveRoomForAtLeast77) {
  auto text = std::make_unique<MessageText>();
  ClearText(*text);
  EXPECT_EQ(text->lineCount, 0);
  AddLine(*text, "");
  AddLine(*text, std::string(77, 'a'));
  AddLine(*text, std::string(78, 'b'));
  AddLine(*text, std::string(200, 'c'));
  AddLine(*text, std::string(300, 'd'));
  ASSERT_EQ(text->lineCount, 5);
  EXPECT_EQ(TextLine(*text, 1).capacity, 77);
  EXPECT_EQ(TextLine(*text, 1).length(), 0);
  EXPECT_EQ(TextLine(*text, 2).capacity, 77);
  EXPECT_EQ(TextLine(*text, 3).capacity, 78);
  EXPECT_EQ(TextLine(*text, 4).capacity, 200);
  EXPECT_EQ(TextLine(*text, 4).text(), std::string(200, 'c'));
  // A line is cut at 255 bytes, so 300 become 255.
  EXPECT_EQ(TextLine(*text, 5).text(), std::string(255, 'd'));
  // The lines array counts from 0, so this is the slot after the fifth line.
  EXPECT_EQ(text->lines[5], nullptr);
  DisposeText(text);
  EXPECT_EQ(text, nullptr);
}

TEST(MessageTextTest, HoldsFourHundredLinesAndCopiesThem) {
  auto text = std::make_unique<MessageText>();
  ClearText(*text);
  std::string line = "line";
  for (int i = 0; i < MaxTextLines; ++i) AddLine(*text, line + std::to_string(i));
  // Changing the source afterwards shows that the text holds copies.
  line = "changed";
  EXPECT_EQ(text->lineCount, MaxTextLines);
  EXPECT_EQ(TextLine(*text, 1).text(), "line0");
  EXPECT_EQ(TextLine(*text, 400).text(), "line399");
  ClearText(*text);
  EXPECT_EQ(text->lineCount, 0);
  EXPECT_EQ(text->lines[0], nullptr);
  DisposeText(text);
  DisposeText(text);  // an empty reference is left alone
  EXPECT_EQ(text, nullptr);
}

}  // namespace
