// Builds announcer setups for end-to-end runs: KORRIDAN.CFG, TIC files and
// outbound files in a scratch directory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace testing_support {

// A TIC file's lines joined with CR LF.
std::string TicText(const std::string& area, const std::string& file, const std::string& desc);

// Today's date in the words of the header lines: "Tuesday", "December",
// "22", "2026".
struct DateWords {
  std::string weekday;
  std::string month;
  std::string day;
  std::string year;
  bool operator==(const DateWords&) const = default;
};
DateWords TodayWords();

// Today's header lines as a run writes them: the announcement's two lines
// (with colour codes) and the console line.
struct HeaderLines {
  std::string announce1;
  std::string announce2;
  std::string console;
};
HeaderLines TodayHeader();

// A run with the header lines taken around it; a run that straddles
// midnight is repeated, so that the date the test expects is the run's.
// Standard output and standard error are kept apart.
struct DatedRun {
  SplitRunResult result;
  HeaderLines header;
};
DatedRun RunDated(const std::string& program, const std::string& dir,
                  const std::vector<std::string>& env = {});

// `run()` repeated until no midnight passes during it: its result and the
// header lines of its date.
template <class Fn>
auto RepeatedAcrossMidnight(Fn run) {
  for (;;) {
    HeaderLines before = TodayHeader();
    auto result = run();
    if (before.console == TodayHeader().console) return std::make_pair(result, before);
  }
}

// The announcement file's closing lines for a count, a byte total and EXTRA.
std::string AnnounceTrailer(int count, long bytes, const std::string& extra);

// The standard-error line of a run in `dir` that counted a file and found
// no CONFIG.SL2 there, with SLBBS not set.
std::string NoHostNote(const std::string& dir);

// Lines joined with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& lines);

}  // namespace testing_support
