// The line decoder is the reader's oracle for stored text: every line the
// encoder writes must come back, and damage must end the search and say so.
#include "msgbase/line_decoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "msgbase/line_encoding.h"

namespace {

std::string Encode(const std::string& line) {
  uint8_t buf[256];
  buf[0] = static_cast<uint8_t>(line.size());
  std::copy(line.begin(), line.end(), buf + 1);
  EncodeLine(buf);
  return std::string(reinterpret_cast<const char*>(buf + 1), buf[0]);
}

TEST(DecodeStoredLineTest, ReadsPostedLinesBack) {
  // Lines as the poster stores them: printable, at most 76 characters, with
  // the letter groups, runs and spaces that each stage folds.
  const std::string pieces[] = {"the ", "and ", "you", "ing", "CR", "  ", "----", "      ",
                                "\\gy", "\\wh", "KV_HUB", "x", " ", "e", "n", "d", "1,234"};
  std::mt19937 gen(7);
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    size_t target = std::uniform_int_distribution<size_t>(0, 76)(gen);
    while (line.size() < target) {
      line += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(gen)];
    }
    line.resize(std::min(line.size(), size_t{76}));
    bool exact = false;
    ASSERT_EQ(DecodeStoredLine(Encode(line), &exact), line);
    ASSERT_TRUE(exact);
  }
  bool exact = true;
  DecodeStoredLine("a b", &exact);
  EXPECT_FALSE(exact);  // that space would have been folded
}

TEST(DecodeStoredLineTest, AFailedFlaggedReadingLeavesThePlainOne) {
  // A line that begins with a flag-like byte and whose high bytes read as
  // folded spaces before run markers: the flagged reading branches at
  // every 129 and fails; the plain reading (the line itself) must still be
  // tried, with a budget of its own.
  const std::string line = "\x06\x01\xb2\x81\xfd\x81\xfd\x81\xfd\x81\xfd\x81\x81\x81\xfd\x81\xfd\x81";
  std::string stored = Encode(line);
  ASSERT_EQ(stored, line);  // bytes above 127: nothing to fold
  bool exact = false;
  std::string decoded = DecodeStoredLine(stored, &exact);
  EXPECT_TRUE(exact);
  EXPECT_EQ(Encode(decoded), stored);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(DecodeStoredLineTest, EncodedLinesComeBack) {
  struct Case {
    const char* name;
    std::string line;
    // The stored form has other readings too: the one found must encode
    // to it again, but need not be this line.
    bool ambiguous = false;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"plain", "plain"},
      {"colour codes", "\\gyThe following were hatched into the \\whKV_HUB\\gy on _"},
      {"colour codes and a total", "\\gr-- \\wh12\\gy files totalling \\wh1,234,567 \\gybytes"},
      {"letter groups of every length", "nothing and you, the CRC of the tree"},
      {"a code byte keeps the groups", "the\tcat and the\tdog"},
      {"a high byte keeps the spaces", "caf\xe9 au lait  "},
      {"run inside", "ab" + std::string(8, '-') + "cd"},
      {"four at the end", "ab----"},
      {"run of 13", std::string(13, 'x') + "y"},
      {"run of 32 folds into its byte", std::string(32, 'x') + " z"},
      {"run of spaces", "a" + std::string(20, ' ') + "b"},
      {"runs of every length", [] {
         std::string s;
         for (size_t n = 4; s.size() + n + 1 <= 255; n += 9) s += std::string(n, 'q') + "|";
         return s;
       }()},
      {"trailing spaces", "end   "},
      {"long line", [] {
         std::string s;
         while (s.size() < 255) s += "the quick brown fox jumps over the lazy dog ";
         return s.substr(0, 255);
       }()},
      {"long run", std::string(255, '=')},
      // Literal run markers throughout, each of which reads as a run too:
      // only cutting readings at the first byte that shows them wrong finds
      // one within the search's bound.
      {"many literal run markers", std::string(
         "\x06\x61\x01\x06\x61\x01\x52\x2d\x04\x01\x00\x61\x61\x01\x06\x61"
         "\x06\x61\x01\x52\x2d\x00\x01\x00\x61\x61\x01\x06\x61\x01\x52\x00"
         "\x01\x00\x4e\x09\x4e\x09\x01\x01\x52\x00\x01\x00\x4e\x09\x4e\x09"
         "\x01\x7f\x1a\x00\x14\x00\x00\x00\x00\x1a\x1a\x1a\x63\x1a",
         62),
       true},
      {"announcement entry", "\\gy    Area: \\whFILES    \\gyFile: \\whREADME.TXT  \\gy1,024"},
  };
  for (const Case& c : cases) {
    ASSERT_LE(c.line.size(), 255u) << c.name;
    std::string stored = Encode(c.line);
    bool exact = false;
    std::string decoded = DecodeStoredLine(stored, &exact);
    EXPECT_TRUE(exact) << c.name;
    if (c.ambiguous) {
      EXPECT_EQ(Encode(decoded), stored) << c.name;
    } else {
      EXPECT_EQ(decoded, c.line) << c.name;
    }
  }
}

TEST(DecodeStoredLineTest, DamagedInputEndsTheSearchAndSaysSo) {
  struct Case {
    const char* name;
    std::string stored;
  };
  // No reading of these encodes to them again: the encoder folds every
  // space that has a byte after it when nothing stops the space stage,
  // every run of four with a byte after it, and takes three-letter groups
  // before two-letter ones.
  const std::vector<Case> cases = {
      {"unfolded space", Bytes({2, 'a', ' ', 'b'})},
      {"unfolded run", "ab-----cd"},
      {"group that the encoder would have taken whole", Bytes({4, 3, 'e', ' ', 'x'})},
      // Every byte a run marker or a folded space before one: the readings
      // double with each, and all of them fail.
      {"markers throughout", [] {
         std::string s(1, '\x06');
         while (s.size() < 240) s += "\x01\x81";
         return s + "-----z";
       }()},
  };
  for (const Case& c : cases) {
    bool exact = true;
    DecodeStoredLine(c.stored, &exact);
    EXPECT_FALSE(exact) << c.name;
  }
}

}  // namespace
