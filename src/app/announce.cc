#include "app/announce.h"

#include "app/tic_walk.h"
#include "platform/console.h"
#include "util/dates.h"
#include "util/strings.h"

namespace {

// The dated heading and the closing lines, to the announcement and to the
// console.
void WriteAnnouncementHeading(const Wording& wording, AnnouncementSinks& out) {
  std::vector<std::string> lines = HeadingLines(wording);
  for (size_t i = 0; i + 1 < lines.size(); ++i) out.Announce(lines[i]);
  // The console line reads the date again.
  out.Console(std::string("The following were hatched into the KV_HUB on ") +
              WeekdayNames[TodayWeekday()] + " " + MonthNames[TodayMonth() - 1] + " " +
              IntToText(TodayDay()) + ", " + IntToText(TodayYear()) + ".");
  if (!lines.empty()) out.Announce(lines.back());
}

// The totals line goes to the kept lines (it stays on the console under
// -q) when a file was counted or a kept line was shown.
void WriteTotals(const RunTotals& totals, const Wording& wording, AnnouncementSinks& out) {
  std::vector<std::string> lines = ClosingLines(wording, totals);
  // The totals line comes before the EXTRA line, as in the file.
  if (!lines.empty()) out.Announce(lines.front());
  // Under -q a run that found nothing new and has told of no failure
  // shows nothing at all.
  if (totals.AnnouncedCount > 0 || console::KeptShown()) {
    out.Kept(TotalsLine(totals));
  } else {
    out.Console(TotalsLine(totals));
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    out.Announce(lines[i]);
    if (i == 1 && !wording.extraText.empty()) out.Console(wording.extraText);
  }
  if (lines.size() < 2 && !wording.extraText.empty()) out.Console(wording.extraText);
}

}  // namespace

void ConsoleLine(const std::string& line) { console::WriteLine(line); }
void KeptLine(const std::string& line) { console::WriteKept(line); }

std::string TotalsLine(const RunTotals& totals) {
  return "-- " + IntToText(totals.AnnouncedCount) + " files totalling " +
         IntToText(totals.AnnouncedBytes) + " bytes";
}

void Announce(const AnnouncerConfig& config, const Wording& wording, AnnouncementSinks& out,
              OutboundDirs& outbound, Announcement& a) {
  a = Announcement{};
  out.wording = &wording;
  WriteAnnouncementHeading(wording, out);
  a.walkLost = WalkTicTree(config.ticDir, "*.TIC", kTicMask,
                           [&](const dos::DirEntry& entry, const std::string& directory) {
                             ProcessTicWith(entry, directory, config, out, a.totals, outbound);
                           });
  WriteTotals(a.totals, wording, out);
  out.Closed();
  if (a.totals.AnnouncedCount > 0 && config.subCount > 0) {
    a.plans = PlanMessages(config, wording, out.EntryTexts());
  }
}
