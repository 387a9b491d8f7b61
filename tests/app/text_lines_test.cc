/*
 * Runs ReadTextLines over scratch files and collects the lines its callback is given. The
 * callback's result decides whether reading goes on, and the return value is 0 or a DOS error.
 */
#include "app/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

class TextLinesTest : public testing_support::DosTest {
 protected:
  testing_support::ScratchDir dir_;
  std::vector<std::string> lines_;
};

TEST_F(TextLinesTest, CutsLinesAndStopsWhereTheCallerDoes) {
  // The 300 characters exceed kMaxText; the surplus is dropped and does not come back as a line of
  // its own.
  testing_support::WriteFile(dir_ / "A.TXT", std::string(300, 'x') + "\r\nsecond\r\nthird\r\n");
  EXPECT_EQ(ReadTextLines("A.TXT", [&](const std::string& l) {
              lines_.push_back(l);
              return true;
            }),
            0);
  EXPECT_EQ(lines_, (std::vector<std::string>{std::string(kMaxText, 'x'), "second", "third"}));

  lines_.clear();
  EXPECT_EQ(ReadTextLines("A.TXT",
                          [&](const std::string& l) {
                            lines_.push_back(l);
                            // False on the second line ends the reading after that line was taken,
                            // and this still counts as success. The limit of 4 cuts "second" to
                            // "seco".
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

  // Long enough that one buffer cannot hold the file, so a read at a position above 0 must follow
  // and meet the fault.
  testing_support::WriteFile(dir_ / "B.TXT", "one\r\n" + std::string(70000, 'y') + "\r\n");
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
  // Only the line completed before the fault is checked; what becomes of the unfinished one is
  // left open.
  EXPECT_EQ(lines_[0], "one");
}

}  // namespace
