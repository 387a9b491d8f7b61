#include "app/tic_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "util/strings.h"
#include "platform/drive_map.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

TEST(TicLines, OnlyExactKeywordsWithValuesAsWritten) {
  TicRecord t;
  for (const char* line : {"Area FIRST", "Area  SECOND AREA ", "AREA WRONG", "area wrong",
                           "File file.zip", "LDesc long description", "Desc", "Desc first",
                           "Desc the description"}) {
    ApplyTicLine(t, line);
  }
  EXPECT_EQ(t.area, " SECOND AREA ");
  EXPECT_EQ(t.fileName, "file.zip");
  EXPECT_EQ(t.desc, "the description");
}

TEST(TicLines, ControlBytesOfValuesBecomeBlanks) {
  // Every value as it reaches the screen, the announcement and the lookup.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[2J\x1b[5;31mBOMB\x1b[0m", " [2J [5;31mBOMB [0m"},
      {"ring\a\a", "ring  "},
      {"over\b\b\bwrite", "over   write"},
      {std::string("cut\0off", 7), "cut off"},
      {"tab\tbed", "tab bed"},
      {"rub\x7fout", "rub out"},
      {"box \xc9\xcd\xbb \x80\xff", "box \xc9\xcd\xbb \x80\xff"},
  };
  for (const auto& [value, shown] : cases) {
    TicRecord t;
    for (const char* keyword : {"Area ", "File ", "Desc "}) ApplyTicLine(t, keyword + value);
    EXPECT_EQ(t.area, shown);
    EXPECT_EQ(t.fileName, shown);
    EXPECT_EQ(t.desc, shown);
  }
  // The keyword still ends at the first blank only: a TAB does not end it.
  TicRecord t;
  ApplyTicLine(t, "Desc\tnot a description");
  EXPECT_EQ(t.desc, "");
}

// CHARSET UTF-8: Area and Desc are taken into code page 437 before the
// control bytes are blanked; File keeps its bytes, as it names a file.
TEST(TicLines, Utf8AreaAndDescBecomeCodePage437) {
  struct Case {
    std::string value;
    std::string shown;
  };
  const Case cases[] = {
      {"\u2554\u2550\u2557 caf\u00E9", "\xc9\xcd\xbb caf\x82"},
      {"5 \u20AC or \u2603", "5 ? or ?"},
      {"\xC3\x28 \xE2\x82", "?( ?"},
      // A control byte is blanked as ever; the glyph of one is not a text
      // byte.
      {"tab\tbed \u263A", "tab bed ?"},
      {"\x1b[2J", " [2J"},
  };
  for (const Case& c : cases) {
    TicRecord t;
    for (const char* keyword : {"Area ", "File ", "Desc "}) {
      ApplyTicLine(t, keyword + c.value, true);
    }
    EXPECT_EQ(t.area, c.shown) << c.value;
    EXPECT_EQ(t.desc, c.shown) << c.value;
    EXPECT_EQ(t.fileName, BlankControls(c.value)) << c.value;
  }
  // Without the line a UTF-8 value keeps its bytes.
  TicRecord t;
  ApplyTicLine(t, "Desc caf\u00E9");
  EXPECT_EQ(t.desc, "caf\xc3\xa9");
}

// Builds a text of `n` characters of 'x' with blanks at the given positions
// (counted from 1).
std::string Text(size_t n, std::initializer_list<size_t> blanks) {
  std::string s(n, 'x');
  for (size_t p : blanks) s[p - 1] = ' ';
  return s;
}

TEST(Description, CutsAtFiftyColumns) {
  struct Case {
    std::string text;
    std::string head;
    std::string rest;
  };
  const Case cases[] = {
      {Text(50, {}), Text(50, {}), ""},
      {Text(51, {}), Text(50, {}), "x"},
      {Text(60, {50}), Text(49, {}) + " ", Text(10, {})},
      {Text(70, {30, 60}), Text(29, {}), Text(40, {30})},
      {Text(60, {49}), Text(48, {}), Text(11, {})},
      {Text(60, {1}), "", Text(59, {})},
      // The cut falls between columns 50 and 51: a blank at 51 is neither
      // the column-50 blank nor one of the first 49 characters.
      {Text(60, {51}), Text(50, {}), Text(10, {1})},
      {Text(60, {30, 51}), Text(29, {}), Text(30, {21})},
      {Text(51, {50}), Text(49, {}) + " ", "x"},
      {Text(51, {51}), Text(50, {}), " "},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string head, rest;
    SplitDescription(c.text, &head, &rest);
    EXPECT_EQ(head, c.head) << c.text.size();
    EXPECT_EQ(rest, c.rest) << c.text.size();
  }
}

TEST(Description, PiecesWrapUpToSixLines) {
  std::string p[6];
  DescriptionPieces(Text(250, {}), p);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], Text(50, {})) << i;
  EXPECT_EQ(p[5], "");

  // Cuts that fall early leave a sixth piece that is never cut.
  std::string early;
  for (int i = 0; i < 5; ++i) early += Text(25, {}) + " ";
  early += Text(120, {});
  DescriptionPieces(early, p);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], Text(25, {})) << i;
  EXPECT_EQ(p[5], Text(120, {}));

  DescriptionPieces(Text(70, {30, 60}), p);
  EXPECT_EQ(p[0], Text(29, {}));
  EXPECT_EQ(p[1], Text(40, {30}));
  EXPECT_EQ(p[2], "");
}

TEST(Description, PlainFileNames) {
  for (const char* bad : {"..\\..\\secret", "a/b", "C:X.ZIP", "*.*", "A?.ZIP", ".", ".."}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
  for (const char* good : {"FILE.ZIP", "file.zip", "...", "a..b", ""}) {
    EXPECT_TRUE(IsPlainFileName(good)) << good;
  }
}

// Two outbound directories with a file in both, one in the second only,
// one announced before and one the host refuses to open.
class EvaluateTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    dos::ForgetListings();
    using testing_support::WriteFile;
    WriteFile(dir_ / "OUT1/BOTH.ZIP", "123");
    WriteFile(dir_ / "OUT2/BOTH.ZIP", "12345");
    WriteFile(dir_ / "OUT2/SECOND.ZIP", "1234567");
    WriteFile(dir_ / "OUT1/OLD.ZIP", "1");
    WriteFile(dir_ / "OUT1/LOCKED.ZIP", "1");
    config_.outboundCount = 2;
    config_.outboundDirs[0] = "OUT1\\";
    config_.outboundDirs[1] = "OUT2\\";
    opens_.clear();
    dos::calls.open = [](const std::string& path, dos::Access access, dos::Handle* out) {
      opens_.push_back({path, access});
      if (path.find("LOCKED") != std::string::npos) return 5;  // access denied
      return dos::NativeCalls().open(path, access, out);
    };
  }
  void TearDown() override {
    dos::ForgetListings();
    DosTest::TearDown();
  }

  TicEntry Evaluate(const std::string& fileName) {
    testing_support::WriteFile(dir_ / "IN.TIC",
                               "Area FILES\r\nFile " + fileName + "\r\nDesc about it\r\n");
    return EvaluateTic("IN.TIC", config_, [](const std::string& key) { return key == "OLD.ZIP"; });
  }

  testing_support::ScratchDir dir_;
  AnnouncerConfig config_;
  static inline std::vector<std::pair<std::string, dos::Access>> opens_;
};

TEST_F(EvaluateTest, JudgesTheFileInTheFirstDirectoryHoldingIt) {
  struct Case {
    std::string fileName;
    TicVerdict verdict;
    std::string path;
    bool sized;
    int64_t size;
  };
  const Case cases[] = {
      {"BOTH.ZIP", TicVerdict::kAnnounce, "OUT1\\BOTH.ZIP", true, 3},
      {"second.zip", TicVerdict::kAnnounce, "OUT2\\second.zip", true, 7},
      {"Old.Zip", TicVerdict::kAlreadyAnnounced, "OUT1\\Old.Zip", false, 0},
      {"LOCKED.ZIP", TicVerdict::kAnnounce, "OUT1\\LOCKED.ZIP", false, 0},
      {"NONE.ZIP", TicVerdict::kNotFound, "", false, 0},
      {"..\\OUT1\\BOTH.ZIP", TicVerdict::kNotPlainName, "", false, 0},
      {"OUT1/BOTH.ZIP", TicVerdict::kNotPlainName, "", false, 0},
      {"", TicVerdict::kNotFound, "", false, 0},
  };
  for (const Case& c : cases) {
    TicEntry e = Evaluate(c.fileName);
    EXPECT_EQ(e.tic.area, "FILES") << c.fileName;
    EXPECT_EQ(e.tic.fileName, c.fileName);
    EXPECT_EQ(e.verdict, c.verdict) << c.fileName;
    EXPECT_EQ(e.path, c.path) << c.fileName;
    EXPECT_EQ(e.sized, c.sized) << c.fileName;
    EXPECT_EQ(e.size, c.size) << c.fileName;
    if (c.verdict == TicVerdict::kAnnounce || c.verdict == TicVerdict::kAlreadyAnnounced) {
      EXPECT_EQ(e.key, UpperCase(c.fileName));
    }
  }
  // Outbound files are only ever opened to be read: they may be the
  // mailer's.
  ASSERT_FALSE(opens_.empty());
  for (const auto& [path, access] : opens_) EXPECT_NE(access, dos::Access::kReadWrite) << path;
  EXPECT_EQ(console_, "");
}

}  // namespace
