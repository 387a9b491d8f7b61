/*
 * Checks ReadTextLines, which hands a file's lines one by one to a callback and answers 0 or the
 * first I/O error. The tests cover the length limit, a callback that stops early, and errors on
 * opening and in mid-file. The last test has no written-out results: it reads each file with
 * dos::TextReader too and asks for the same lines.
 */
#include "app/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/text_file.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

class TextLinesTest : public testing_support::DosTest {
 protected:
  testing_support::ScratchDir dir_;
  std::vector<std::string> lines_;
};

TEST_F(TextLinesTest, CutsLinesAndStopsWhereTheCallerDoes) {
  testing_support::WriteFile(dir_ / "A.TXT", std::string(300, 'x') + "\r\nsecond\r\nthird\r\n");
  EXPECT_EQ(ReadTextLines("A.TXT", [&](const std::string& l) {
              lines_.push_back(l);
              return true;
            }),
            0);
  // The 300 characters are cut at kMaxText and the rest is dropped, not handed over as another
  // line. In the second read the limit is 4, so "second" becomes "seco", and the callback's false
  // keeps "third" from coming. Stopping that way still answers 0.
  EXPECT_EQ(lines_, (std::vector<std::string>{std::string(kMaxText, 'x'), "second", "third"}));

  lines_.clear();
  EXPECT_EQ(ReadTextLines("A.TXT",
                          [&](const std::string& l) {
                            lines_.push_back(l);
                            return lines_.size() < 2;
                          },
                          4),
            0);
  EXPECT_EQ(lines_, (std::vector<std::string>{"xxxx", "seco"}));
}

// The first error is answered, for the program to end the run with it;
// the lines before it have been taken.
TEST_F(TextLinesTest, AnswersTheFirstIoError) {
  EXPECT_EQ(ReadTextLines("NONE.TXT", [](const std::string&) { return true; }),
            dos::kFileNotFound);

  testing_support::WriteFile(dir_ / "B.TXT", "one\r\n" + std::string(70000, 'y') + "\r\n");
  // The read at position 0 is real and any later one fails with 30, so "one" is delivered before
  // the error comes.
  dos::calls.read = [](dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
    if (pos > 0) return 30;  // read fault past the first buffer
    return dos::NativeCalls().read(h, pos, buf, count, done);
  };
  EXPECT_EQ(ReadTextLines("B.TXT",
                          [&](const std::string& l) {
                            lines_.push_back(l);
                            return true;
                          }),
            30);
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_[0], "one");
}

// The lines are those DOS's text reading gives, whatever ends them and
// wherever a block of the file ends.
TEST_F(TextLinesTest, SameLinesAsTheTextReader) {
  // 4095 letters put the CR at the last byte of a 4096-byte block and its LF at the start of the
  // next; the pair must still end one line.
  const std::string crAtBlockEnd = std::string(4095, 'a') + "\r\nnext";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"no end on the last line", "one\r\ntwo"},
      {"lone LF and lone CR", "one\ntwo\rthree\r\n"},
      {"empty lines", "\r\n\r\n\n\r"},
      {"CR LF split between blocks", crAtBlockEnd},
      {"a whole block", std::string(4096, 'b')},
      {"Ctrl-Z inside a line", "one\r\ntw\x1Ao\r\nthree"},
      {"Ctrl-Z after a CR", "one\r\x1A\ntwo"},
      {"long line over blocks", std::string(9000, 'c') + "\nend"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    testing_support::WriteFile(dir_ / "C.TXT", text);
    std::vector<std::string> want;
    dos::TextReader in;
    ASSERT_EQ(in.Open("C.TXT"), 0);
    std::string line;
    while (!in.AtEof()) {
      // Both readers get the same limit of 5000. It is above 4096, so a line can run over a
      // block's end before it is cut, as the 9000 letters are.
      ASSERT_EQ(in.ReadLine(&line, 5000), 0);
      want.push_back(line);
    }
    in.Close();
    lines_.clear();
    EXPECT_EQ(ReadTextLines("C.TXT",
                            [&](const std::string& l) {
                              lines_.push_back(l);
                              return true;
                            },
                            5000),
              0);
    EXPECT_EQ(lines_, want);
  }
}

}  // namespace
