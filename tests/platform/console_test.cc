#include "platform/console.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/dos.h"
#include "support/dos_fixture.h"

namespace {

class ConsoleCharsetTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    env_.clear();
    terminal_ = true;
    // The lambdas capture nothing, so they reach the fake environment through static members;
    // these outlive a test, which is why SetUp resets them. A missing name returns false, while a
    // name set to an empty string returns true, and the locale rules depend on that difference.
    dos::calls.getEnv = [](const std::string& name, std::string* value) {
      auto it = env_.find(name);
      if (it == env_.end()) return false;
      *value = it->second;
      return true;
    };
    dos::calls.isTerminal = [](int stream) { return stream == 1 && terminal_; };
  }
  static inline std::map<std::string, std::string> env_;
  static inline bool terminal_ = true;
};

TEST_F(ConsoleCharsetTest, LocaleNamesItsCharacterSetAsSetlocaleWouldPickIt) {
  struct Case {
    std::map<std::string, std::string> env;
    bool utf8;
  };
  // LC_ALL outranks LC_CTYPE, which outranks LANG: with LC_CTYPE=en_GB.UTF-8 and LC_ALL=C the
  // answer is false. The character set is the part after the dot and before any @, and utf8 counts
  // as well as UTF-8.
  const Case cases[] = {
      {{}, false},
      {{{"LANG", "C.UTF-8"}}, true},
      {{{"LANG", "de_DE.utf8@euro"}}, true},
      {{{"LANG", "en_US.ISO-8859-1"}}, false},
      {{{"LANG", "C"}}, false},
      {{{"LANG", "POSIX"}}, false},
      {{{"LANG", "UTF-8"}}, false},  // a name without a dot names no character set
      {{{"LANG", "C.UTF-8"}, {"LC_CTYPE", "C"}}, false},
      {{{"LANG", "C"}, {"LC_CTYPE", "en_GB.UTF-8"}}, true},
      {{{"LC_CTYPE", "en_GB.UTF-8"}, {"LC_ALL", "C"}}, false},
      {{{"LC_CTYPE", "C"}, {"LC_ALL", "C.UTF-8"}}, true},
      // Set but empty: the next one rules.
      {{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}}, true},
  };
  for (const Case& c : cases) {
    env_ = c.env;
    std::string shown;
    for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
    EXPECT_EQ(console::LocaleIsUtf8(), c.utf8) << shown;
  }
}

TEST_F(ConsoleCharsetTest, ConvertsOnlyForAUtf8Terminal) {
  const std::string line = "\xc9\xcd\xbb caf\x82 \x1b[0m";
  struct Case {
    bool terminal;
    const char* lang;
    std::string out;
  };
  // Both conditions must hold. Then 0xC9 0xCD 0xBB become box-drawing characters and 0x82 becomes
  // an e with acute, while the escape sequence stays as it is; otherwise the bytes go out
  // unchanged.
  const Case cases[] = {
      {true, "C.UTF-8", "\u2554\u2550\u2557 caf\u00e9 \x1b[0m\n"},
      {false, "C.UTF-8", line + "\n"},
      {true, "C", line + "\n"},
  };
  for (const Case& c : cases) {
    terminal_ = c.terminal;
    env_ = {{"LANG", c.lang}};
    console_.clear();
    // The decision reads the terminal and locale state, so it has to come after both are set and
    // before the line is written.
    console::DecideCharset();
    console::WriteLine(line);
    EXPECT_EQ(console_, c.out) << c.terminal << " " << c.lang;
  }
}

// The sysop's lines carry host paths, which are the host's own bytes.
TEST_F(ConsoleCharsetTest, NotesAreNeverConverted) {
  std::string sysop;
  console::SetNoteCapture(&sysop);
  // Conversion is forced on, so the lone 0x82 would change if Note went through it.
  console::SetUtf8Output(true);
  console::Note("/srv/b\xc3\xa4r \x82");
  EXPECT_EQ(sysop, "/srv/b\xc3\xa4r \x82\n");
}


class ConsoleQuiet : public testing_support::DosTest {};

// A line written in parts, as "Writing Message to X  " and its outcome:
// quiet shows it whole only when it is kept, and never twice; a kept line
// that ends a line begun elsewhere (a share layer's stop line after the
// lead) carries that line's start, and the next kept line starts fresh.
TEST_F(ConsoleQuiet, KeptLinesAloneAndWholeWhenQuiet) {
  struct Case {
    bool quiet;
    const char* shown;
  };
  const Case cases[] = {
      {false,
       "progress\nWriting to X  Cannot find X\nWriting to Y  Saving..\n"
       "Writing to Z  LOCK Error 33\nError opening subboard!\ntotals\n"},
      {true, "Writing to X  Cannot find X\nWriting to Z  LOCK Error 33\nError opening subboard!\n"
             "totals\n"},
  };
  for (const Case& c : cases) {
    console_.clear();
    console::SetQuiet(c.quiet);
    console::WriteLine("progress");
    console::Write("Writing to X  ");
    console::WriteKept("Cannot find X");
    console::Write("Writing to Y  ");
    console::Write("Saving..");
    console::WriteLine();
    console::Write("Writing to Z  ");
    console::WriteKept("LOCK Error 33");
    console::WriteKept("Error opening subboard!");
    console::WriteKept("totals");
    EXPECT_EQ(console_, c.shown) << c.quiet;
    EXPECT_EQ(console::KeptShown(), c.quiet);
  }
}

}  // namespace
