/*
 * Checks what EncodeLine makes of a line: exact bytes for a table of known lines, then two rules
 * over random ones, that the result is no longer than the source and holds no carriage return.
 * Encoded lays a line out as a count byte followed by its text, encodes it in place and returns
 * what is left. The last test does the same to a line held in a MessageText.
 */
#include "msgbase/line_encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string Encoded(const std::string& line) {
  uint8_t buf[256] = {};
  // The count is one byte, so a line may hold at most 255 bytes. EncodeLine rewrites it, which is
  // why the result's length is taken from buf[0] afterwards.
  buf[0] = static_cast<uint8_t>(line.size());
  std::copy(line.begin(), line.end(), buf + 1);
  EncodeLine(buf);
  return std::string(reinterpret_cast<const char*>(buf + 1), buf[0]);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct Case {
  const char* name;
  std::string line;
  std::string encoded;
};

TEST(EncodeLineTest, KnownLines) {
  // A space folds into the byte after it by adding 128, so the space and 'c' of "the cat" become
  // 99 + 128 = 227. A run is written as 1, its length and its byte. A length of 32 then counts as
  // a space itself: 32 times 'x' gives 1, 32, 120, and the last two fold into 248.
  const std::vector<Case> cases = {
      {"groups and a space", "the cat", Bytes({6, 28, 227, 18})},
      {"capital keeps he from matching", "Hello  world",
       Bytes({6, 'H', 'e', 'l', 'l', 'o', 160, 'w', 11, 'l', 'd'})},
      {"three-letter groups first", "nothing and you", Bytes({6, 'n', 'o', 3, 31, 158, 157})},
      {"CR is a group", "CRC", Bytes({4, 15, 'C'})},
      {"run alone has no flag", std::string(8, '-'), Bytes({1, 8, 45})},
      {"four at the end stay", "ab----", "ab----"},
      {"five at the end fold", "ab-----", Bytes({'a', 'b', 1, 5, 45})},
      {"run of 13 is written as 0", std::string(13, 'x') + "y", Bytes({1, 0, 120, 'y'})},
      {"trailing space stays", "a b ", Bytes({2, 'a', 226, 32})},
      {"four spaces", "    ", Bytes({2, 160, 160})},
      {"run of spaces before a group", "     end", Bytes({6, 1, 5, 150, 'd'})},
      {"run length 32 is a space", std::string(32, 'x') + " z", Bytes({2, 1, 248, 250})},
      {"a code byte stops the groups", "the\tcat", Bytes({'t', 'h', 'e', 9, 'c', 'a', 't'})},
      {"a code byte with a space", "the\t cat", Bytes({2, 't', 'h', 'e', 9, 227, 'a', 't'})},
      {"a high byte stops the spaces", "the cat\xe9",
       Bytes({4, 28, ' ', 'c', 18, 0xe9})},
      {"runs fold with a high byte", "\xe9" + std::string(6, '=') + "!",
       Bytes({0xe9, 1, 6, '=', '!'})},
      {"empty line", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encoded(c.line), c.encoded) << c.name;
  }
}

TEST(EncodeLineTest, NeverLongerThanTheSource) {
  // Lines built from the bytes that drive each stage: group letters,
  // spaces, run material, codes and high bytes.
  const std::string alphabet = std::string("theinsarodCRuygl  ----xx") + '\t' + '\xb0' + '\x01';
  std::mt19937 gen(12345);
  for (int round = 0; round < 5000; ++round) {
    size_t len = std::uniform_int_distribution<size_t>(0, 255)(gen);
    std::string line;
    // Every third round repeats each chosen byte up to 40 times, to get long runs, among them runs
    // of 13, whose length would be a carriage return if it were not written as 0.
    bool runs = round % 3 == 0;
    while (line.size() < len) {
      char c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(gen)];
      size_t rep = runs ? std::uniform_int_distribution<size_t>(1, 40)(gen) : 1;
      line.append(std::min(rep, len - line.size()), c);
    }
    std::string out = Encoded(line);
    ASSERT_LE(out.size(), line.size()) << "line of " << line.size() << " bytes";
    // A carriage return in the stored text would end the line for the host.
    ASSERT_EQ(out.find('\r'), std::string::npos);
  }
}

TEST(EncodeLineTest, EncodesTheTextLineInPlace) {
  MessageText text;
  ClearText(text);
  AddLine(text, "the cat");
  EncodeLine(TextLine(text, 1));
  EXPECT_EQ(TextLine(text, 1).text(), Bytes({6, 28, 227, 18}));
  // The line shrinks from seven bytes to four, but its room stays as AddLine made it.
  EXPECT_EQ(TextLine(text, 1).capacity, kMinLineRoom);
}

}  // namespace
