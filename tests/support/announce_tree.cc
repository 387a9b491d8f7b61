/*
 * Supplies the texts a test compares an announcer run against, and runs the program so that those
 * texts carry the right date. TodayWords reads the local clock, TodayHeader puts its words into
 * the header lines, and RunDated returns a run's result with the header taken before it. The other
 * functions build fixed texts from their arguments alone.
 */
#include "support/announce_tree.h"

#include <ctime>

#include "support/program_under_test.h"

namespace testing_support {

namespace {
// Indexed by tm_wday, which counts from Sunday as 0, so the order matters.
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",
                               "June",    "July",     "August",    "September", "October",
                               "November", "December"};
}  // namespace

std::string TicText(const std::string& area, const std::string& file, const std::string& desc) {
  return "Area " + area + "\r\nFile " + file + "\r\nDesc " + desc + "\r\nCrc 12345678\r\n";
}

DateWords TodayWords() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  // tm_year counts from 1900, so 126 gives "2026"; the day has no leading zero.
  return {kDays[tm.tm_wday], kMonths[tm.tm_mon], std::to_string(tm.tm_mday),
          std::to_string(tm.tm_year + 1900)};
}

DatedRun RunDated(const std::string& program, const std::string& dir,
                  const std::vector<std::string>& env) {
  // The lambda runs again when the date changes meanwhile, in the same directory with whatever the
  // earlier run left there.
  auto [result, header] =
      RepeatedAcrossMidnight([&] { return RunProgramSplit(program, dir, env); });
  return {result, header};
}

HeaderLines TodayHeader() {
  DateWords d = TodayWords();
  HeaderLines h;
  h.announce1 = "\\gyThe following were hatched into the \\whKV_HUB\\gy on _";
  h.announce2 = "\\wh" + d.weekday + " " + d.month + " " + d.day + "\\gy,\\wh " + d.year + "\\gy.";
  // RepeatedAcrossMidnight compares this line alone, so it has to hold the full date.
  h.console = "The following were hatched into the KV_HUB on " + d.weekday + " " + d.month +
              " " + d.day + ", " + d.year + ".";
  return h;
}

std::string AnnounceTrailer(int count, long bytes, const std::string& extra) {
  return CrLfLines({"\\gr-- \\wh" + std::to_string(count) + "\\gy files totalling \\wh" +
                        std::to_string(bytes) + " \\gybytes",
                    "\\gy" + extra, "\\bk-- korridan v1.03 by Orvanek\\no"});
}

std::string NoHostNote(const std::string& dir) {
  return "korridan: CONFIG.SL2 not found in the current directory (" + ProgramPath(dir) +
         "), and SLBBS is not set; run where CONFIG.SL2 lies, or set SLBBS to the BBS directory "
         "(a DOS path such as C:\\BBS)\n";
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace testing_support
