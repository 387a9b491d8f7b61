#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_errors.h"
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

namespace {

int reads = 0;

class TextReadCallsTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    reads = 0;
    dos::calls.read = [](dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
      ++reads;
      return dos::NativeCalls().read(h, pos, buf, count, done);
    };
  }
  testing_support::ScratchDir dir_;
};

// A read that comes up short is the end: a small file takes one read, and
// only a file that fills the buffer exactly needs a read that finds nothing.
TEST_F(TextReadCallsTest, AShortReadIsTheEnd) {
  struct Case {
    size_t bytes;
    int reads;
  };
  for (const Case& c : {Case{0, 1}, Case{100, 1}, Case{4095, 1}, Case{4096, 2}, Case{4097, 2},
                        Case{10000, 3}}) {
    // Whole lines, and a last one without its end that fills up to size.
    std::string text, expected;
    for (int i = 0;; ++i) {
      std::string line = "Desc " + std::to_string(i);
      if (text.size() + line.size() + 2 > c.bytes) break;
      text += line + "\r\n";
      expected += line + "\n";
    }
    std::string rest(c.bytes - text.size(), 'x');
    text += rest;
    if (!rest.empty()) expected += rest + "\n";
    testing_support::WriteFile(dir_ / "T.TIC", text);
    reads = 0;
    std::string back;
    for (const std::string& line : ReadAll("T.TIC", 4096)) back += line + "\n";
    EXPECT_EQ(reads, c.reads) << c.bytes;
    EXPECT_EQ(back, expected) << c.bytes;
  }
}

// The reader opens the name as spelt with no status first; a name in
// another case is still found, and a directory still fails, at its read.
TEST_F(TextReadCallsTest, OpensAsSpeltAndStillFindsOtherCasesAndRefusesDirectories) {
  testing_support::WriteFile(dir_ / "in/lower.tic", "Area A\r\n");
  testing_support::MakeDirs(dir_ / "in/SUB.TIC");
  int statuses = 0;
  static int* count = &statuses;
  dos::calls.hostStatus = [](const std::string& path, dos::HostStatus* out) {
    ++*count;
    return dos::NativeCalls().hostStatus(path, out);
  };
  EXPECT_EQ(ReadAll("in\\lower.tic"), std::vector<std::string>{"Area A"});
  int asSpelt = statuses;
  EXPECT_EQ(ReadAll("in\\lower.tic"), std::vector<std::string>{"Area A"});
  EXPECT_EQ(statuses, asSpelt);  // the directory was resolved once, the file never
  EXPECT_EQ(ReadAll("IN\\LOWER.TIC"), std::vector<std::string>{"Area A"});

  dos::TextReader dir;
  ASSERT_EQ(dir.Open("in\\SUB.TIC"), 0);
  EXPECT_TRUE(dir.AtEof());
  EXPECT_EQ(dir.LastError(), dos::kAccessDenied);
  dos::TextReader none;
  EXPECT_EQ(none.Open("in\\none.tic"), dos::kFileNotFound);
  EXPECT_EQ(none.Open("nowhere\\none.tic"), dos::kPathNotFound);
}

}  // namespace
