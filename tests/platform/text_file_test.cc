#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

std::vector<std::string> ReadAll(const std::string& path, size_t limit = 255) {
  dos::TextReader in;
  EXPECT_EQ(in.Open(path), 0);
  std::vector<std::string> lines;
  std::string line;
  while (!in.AtEof()) {
    EXPECT_EQ(in.ReadLine(&line, limit), 0);
    lines.push_back(line);
  }
  return lines;
}

class TextFileTest : public testing_support::DosTest {
 protected:
  testing_support::ScratchDir dir_;
};

TEST_F(TextFileTest, LineEndsOfEverySystemAndCtrlZ) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\x1a" "b\n", {"a"}},
      {"a\x1a", {"a"}},
      {"", {}},
      {"\r\n", {""}},
  };
  for (const Case& c : cases) {
    testing_support::WriteFile(dir_ / "t.txt", c.bytes);
    EXPECT_EQ(ReadAll("t.txt"), c.lines);
  }
}

TEST_F(TextFileTest, LongLinesKeepTheirHeadAndSkipTheRest) {
  std::string longLine(300, 'x');
  testing_support::WriteFile(dir_ / "t.txt", longLine + "\r\nnext\r\n");
  auto lines = ReadAll("t.txt");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST_F(TextFileTest, WriterEndsLinesWithCrLfAndTruncates) {
  testing_support::WriteFile(dir_ / "o.txt", "old content that is longer");
  dos::TextWriter out;
  ASSERT_EQ(out.Create("o.txt"), 0);
  ASSERT_EQ(out.WriteLine("one"), 0);
  ASSERT_EQ(out.WriteLine(), 0);
  ASSERT_EQ(out.Close(), 0);
  EXPECT_EQ(testing_support::ReadFile(dir_ / "o.txt"), "one\r\n\r\n");
}

}  // namespace
