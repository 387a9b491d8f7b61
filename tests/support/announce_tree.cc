#include "support/announce_tree.h"

#include <ctime>

namespace testing_support {

namespace {
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",
                               "June",    "July",     "August",    "September", "October",
                               "November", "December"};
}  // namespace

std::string TicText(const std::string& area, const std::string& file, const std::string& desc) {
  return "Area " + area + "\r\nFile " + file + "\r\nDesc " + desc + "\r\nCrc 12345678\r\n";
}

HeaderLines TodayHeader() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  std::string day = std::to_string(tm.tm_mday);
  std::string year = std::to_string(tm.tm_year + 1900);
  HeaderLines h;
  h.announce1 = "\\gyThe following were hatched into the \\whKV_HUB\\gy on _";
  h.announce2 = std::string("\\wh") + kDays[tm.tm_wday] + " " + kMonths[tm.tm_mon] + " " + day +
                "\\gy,\\wh " + year + "\\gy.";
  h.console = std::string("The following were hatched into the KV_HUB on ") + kDays[tm.tm_wday] +
              " " + kMonths[tm.tm_mon] + " " + day + ", " + year + ".";
  return h;
}

std::string AnnounceTrailer(int count, long bytes, const std::string& extra) {
  return CrLfLines({"\\gr-- \\wh" + std::to_string(count) + "\\gy files totalling \\wh" +
                        std::to_string(bytes) + " \\gybytes",
                    "\\gy" + extra, "\\bk-- korridan v1.03 by Orvanek\\no"});
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace testing_support
