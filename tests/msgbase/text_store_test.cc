/*
 * Stores texts in a message base, then reads the block file back from disk to check what was
 * written. Where a text has lines, the chain is followed from the record number StoreText returned
 * and compared with those lines, each ended by a carriage return. Progress dots are checked
 * through the console output the fixture captures. StoreText works on the open base, so SetUp
 * opens one first.
 */
#include "msgbase/text_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "msgbase/line_encoding.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "support/msgbase_fixture.h"

namespace {

using testing_support::MakeText;

struct Chain {
  std::vector<int> lengths;  // data bytes per block, in chain order
  std::string stream;
  bool wellFormed = true;    // every block in use, links in range, no loop
};

class StoreTextTest : public testing_support::MessageBaseTest {
 protected:
  void SetUp() override {
    MessageBaseTest::SetUp();
    UseBases({{"GENERAL"}});
    ASSERT_TRUE(OpenBase("GENERAL"));
  }

  // Records count from 1 and a link of 0 ends the chain, so a first of 0 yields an empty chain
  // that still counts as well formed. A bad link or an unused block ends the walk, keeping what
  // was collected so far.
  Chain ReadChain(int32_t first) {
    auto image = testing_support::ParseRecordFile(
        testing_support::ReadFile(BasePath("GENERAL", ".MSG")));
    Chain c;
    for (int32_t r = first; r != 0 && c.wellFormed;) {
      // The size test catches loops: in a file of 3 records, a circular chain is cut off once 4
      // blocks have been collected.
      if (r < 1 || r > image.Count() || c.lengths.size() > static_cast<size_t>(image.Count())) {
        c.wellFormed = false;
        break;
      }
      TextBlock b;
      DecodeTextBlock(reinterpret_cast<const uint8_t*>(image.Record(r).data()), &b);
      c.wellFormed = b.inUse == 1;
      c.lengths.push_back(b.length);
      c.stream.append(reinterpret_cast<const char*>(b.data.data()), b.length);
      r = b.nextBlock;
    }
    return c;
  }
};

std::string Stream(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + '\r';
  return s;
}

TEST_F(StoreTextTest, CutsTheStreamIntoChainedBlocks) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<int> lengths;
    size_t dots;
  };
  std::vector<std::string> eighteen(18, std::string(99, 'x'));  // 1800 bytes
  std::vector<std::string> forty(40, std::string(249, 'y'));    // 40 full blocks
  // A block takes 250 data bytes and each line costs one extra for its carriage return: three
  // lines of 100 make 303 bytes, stored as 250 and 53. Dots do not count blocks: two full blocks
  // print one, 250 plus 53 prints two.
  const std::vector<Case> cases = {
      {"one line of 3", {"abc"}, {4}, 1},
      {"one line of 249 fills the block", {std::string(249, 'a')}, {250}, 1},
      {"three lines of 100", {std::string(100, 'a'), std::string(100, 'b'), std::string(100, 'c')},
       {250, 53}, 2},
      {"seven full blocks and a partial one", eighteen, {250, 250, 250, 250, 250, 250, 250, 50}, 4},
      {"empty lines", {"", "", "a"}, {4}, 1},
      {"two blocks exactly", {std::string(249, 'a'), std::string(249, 'b')}, {250, 250}, 1},
      {"forty blocks through three growths", forty, std::vector<int>(40, 250), 14},
  };
  for (const Case& c : cases) {
    console_.clear();
    auto text = MakeText(c.lines);
    int32_t first = StoreText(ActiveBase(), *text, false, true);
    ASSERT_NE(first, 0) << c.name;
    Chain chain = ReadChain(first);
    EXPECT_TRUE(chain.wellFormed) << c.name;
    EXPECT_EQ(chain.lengths, c.lengths) << c.name;
    EXPECT_EQ(chain.stream, Stream(c.lines)) << c.name;
    EXPECT_EQ(console_, std::string(c.dots, '.')) << c.name;
    EXPECT_EQ(ActiveBase().textFile.lockDepth, 0) << c.name;
  }
}

TEST_F(StoreTextTest, CompressedLinesAreStoredAndLeftEncoded) {
  std::vector<std::string> lines = {"the cat", "", std::string(260, '=') + "and more", "CRC"};
  auto text = MakeText(lines);
  // StoreText encodes the text's own lines in place, so the expected bytes are worked out on
  // copies before the call.
  std::vector<std::string> encoded;
  for (int i = 1; i <= text->lineCount; ++i) {
    uint8_t buf[256];
    // The extra byte is the count in front of the characters, which EncodeLine updates to the
    // encoded length.
    std::memcpy(buf, TextLine(*text, i).counted.get(), TextLine(*text, i).length() + 1u);
    EncodeLine(buf);
    encoded.emplace_back(reinterpret_cast<const char*>(buf + 1), buf[0]);
  }
  int32_t first = StoreText(ActiveBase(), *text, true, false);
  Chain chain = ReadChain(first);
  EXPECT_EQ(chain.stream, Stream(encoded));
  for (int i = 1; i <= text->lineCount; ++i) {
    EXPECT_EQ(TextLine(*text, i).text(), encoded[static_cast<size_t>(i - 1)]);
  }
  // Pins the encoding itself, seven characters in four bytes; the checks above would hold for
  // whatever EncodeLine produced.
  EXPECT_EQ(encoded[0], std::string("\x06\x1c\xe3\x12"));
  EXPECT_TRUE(console_.empty());
}

TEST_F(StoreTextTest, TextWithoutLinesStoresNothing) {
  std::string before = testing_support::ReadFile(BasePath("GENERAL", ".MSG"));
  auto text = MakeText({});
  EXPECT_EQ(StoreText(ActiveBase(), *text, false, true), 0);
  EXPECT_EQ(testing_support::ReadFile(BasePath("GENERAL", ".MSG")), before);
  EXPECT_TRUE(console_.empty());
}

}  // namespace
