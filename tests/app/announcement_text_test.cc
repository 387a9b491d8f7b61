/*
 * Checks how MessageParts spreads a heading, entries and closing lines over messages of at most
 * 400 lines, and how it cuts lines and numbers subjects. Entries are built as blocks of one
 * repeated tag, so that the finished parts can be read back as a list of entry sizes and compared
 * with the expected layout.
 */
#include "app/announcement_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Block(size_t n, const std::string& tag) {
  return std::vector<std::string>(n, tag);
}

// The sizes of the entries in each part, from the entry tags.
std::vector<std::vector<size_t>> Shape(const std::vector<MessagePart>& parts) {
  std::vector<std::vector<size_t>> shape;
  for (const MessagePart& p : parts) {
    std::vector<size_t> entries;
    std::string last;
    for (const std::string& l : p.lines) {
      // Heading, closing and blank lines do not begin with "e". Forgetting the tag here makes an
      // entry that follows such a line start a new count.
      if (l.rfind("e", 0) != 0) {
        last.clear();
        continue;
      }
      // A changed tag opens a new count, so e0 e0 e1 gives {2, 1}. Neighbouring entries need
      // different tags, or they would be counted as one.
      if (l != last) entries.push_back(0);
      ++entries.back();
      last = l;
    }
    shape.push_back(entries);
  }
  return shape;
}

struct PartCase {
  const char* name;
  std::vector<size_t> entries;  // lines of each
  std::vector<std::vector<size_t>> shape;
};

TEST(MessageParts, GreedyBetweenEntriesWithTheClosingOnTheLast) {
  const std::vector<std::string> heading = {"h1", "h2", ""};
  const std::vector<std::string> closing = {"c1", "c2", "c3"};
  std::vector<size_t> fits(98, 4);  // 3 + 392 + 2 + 3 closing: 400
  fits.push_back(2);
  std::vector<size_t> footerOut(98, 4);  // 3 + 392 + 5: 400, the closing does not fit
  footerOut.push_back(5);
  std::vector<size_t> overflow(99, 4);  // 3 + 396: 399, the 100th opens part 2
  overflow.push_back(4);
  // Part 2 of three is full to the line, 3 + 392 + 5: the cut after it
  // must not come one entry early.
  std::vector<size_t> fullMiddle(99, 4);
  std::vector<size_t> middle(98, 4);
  middle.push_back(5);
  // Part 1 takes the 99 entries of 4, 399 lines with the heading; the next 98 and the one of 5
  // make part 2; the last two share part 3 with the closing, 3 + 8 + 3 lines.
  fullMiddle.insert(fullMiddle.end(), middle.begin(), middle.end());
  fullMiddle.insert(fullMiddle.end(), {4, 4});
  const PartCase cases[] = {
      {"fitsExactly", fits, {fits}},
      {"closingMovesTheLastEntry", footerOut,
       {std::vector<size_t>(98, 4), std::vector<size_t>{5}}},
      {"entryOpensAPart", overflow, {std::vector<size_t>(99, 4), std::vector<size_t>{4}}},
      {"aFullPartInTheMiddle", fullMiddle,
       {std::vector<size_t>(99, 4), middle, std::vector<size_t>{4, 4}}},
  };
  for (const PartCase& c : cases) {
    std::vector<std::vector<std::string>> entries;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      entries.push_back(Block(c.entries[i], "e" + std::to_string(i)));
    }
    std::vector<MessagePart> parts = MessageParts(heading, entries, closing, 12);
    EXPECT_EQ(Shape(parts), c.shape) << c.name;
    for (size_t k = 0; k < parts.size(); ++k) {
      EXPECT_LE(parts[k].lines.size(), 400u) << c.name;
      EXPECT_EQ(std::vector<std::string>(parts[k].lines.begin(), parts[k].lines.begin() + 3),
                heading) << c.name;
      // c3 is the last closing line, so it must end the last part and no other.
      bool closes = parts[k].lines.back() == "c3";
      EXPECT_EQ(closes, k + 1 == parts.size()) << c.name;
    }
    if (parts.size() == 1) {
      EXPECT_EQ(parts[0].subject, "12 File(s) Hatched.") << c.name;
    } else {
      EXPECT_EQ(parts[1].subject, "12 File(s) Hatched. (2/" + std::to_string(parts.size()) + ")")
          << c.name;
    }
  }
}

TEST(MessageParts, LinesAndSubjectsAreCutToTheirFields) {
  std::vector<MessagePart> parts =
      MessageParts({std::string(100, 'h')}, {Block(399, "e0"), Block(1, "e1")}, {}, 65535);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].lines[0], std::string(76, 'h'));
  EXPECT_EQ(parts[1].subject, "65535 File(s) Hatched. (2/2)");
  // A subject that passes 40 characters is cut like the header field.
  std::vector<std::vector<std::string>> many(500, Block(399, "e"));
  // One heading line and 399 entry lines fill a part, so each of the 500 entries gets a part of
  // its own.
  std::vector<MessagePart> lots = MessageParts({"h"}, many, {}, 65535);
  ASSERT_EQ(lots.size(), 500u);
  EXPECT_EQ(lots.back().subject, "65535 File(s) Hatched. (500/500)");
  EXPECT_LE(lots.back().subject.size(), 40u);
}

}  // namespace
