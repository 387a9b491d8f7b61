#include "app/run.h"

#include "app/config.h"
#include "app/tic_entry.h"
#include "app/tic_walk.h"
#include "fatal/fatal_error.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "util/dates.h"
#include "util/strings.h"

uint16_t AnnouncedCount = 0;
int32_t AnnouncedBytes = 0;
dos::TextWriter Announcement;
HatchIndex Index;

namespace {

constexpr uint8_t kTicMask = 63;

void StartModules() {
  rt::InstallMemoryHandler();
  FatalErrorStartup();
}

void WriteHeader() {
  AnnounceLine("\\gyThe following were hatched into the \\whKV_HUB\\gy on _");
  AnnounceLine(std::string("\\wh") + WeekdayNames[TodayWeekday()] + " " +
               MonthNames[TodayMonth() - 1] + " " + IntToText(TodayDay()) + "\\gy,\\wh " +
               IntToText(TodayYear()) + "\\gy.");
  // The console line reads the date again.
  console::WriteLine(std::string("The following were hatched into the KV_HUB on ") +
                     WeekdayNames[TodayWeekday()] + " " + MonthNames[TodayMonth() - 1] + " " +
                     IntToText(TodayDay()) + ", " + IntToText(TodayYear()) + ".");
  AnnounceLine("");
}

void WriteTotals() {
  AnnounceLine("\\gr-- \\wh" + IntToText(AnnouncedCount) + "\\gy files totalling \\wh" +
               IntToText(AnnouncedBytes) + " \\gybytes");
  console::WriteLine("-- " + IntToText(AnnouncedCount) + " files totalling " +
                     IntToText(AnnouncedBytes) + " bytes");
  AnnounceLine("\\gy" + Config.extraText);
  if (!Config.extraText.empty()) console::WriteLine(Config.extraText);
  AnnounceLine(std::string("\\bk-- korridan v") + kVersionText + " by Orvanek\\no");
}

}  // namespace

void AnnounceLine(const std::string& text) { rt::IoCheck(Announcement.WriteLine(text)); }

int RunAnnouncer() {
  StartModules();

  ReadAnnouncerConfig();
  Index = OpenIndex(kIndexFileName, 0);
  console::WriteLine();
  console::WriteLine();
  rt::IoCheck(Announcement.Create(kAnnouncementFileName));
  WriteHeader();

  AnnouncedCount = 0;
  AnnouncedBytes = 0;
  WalkTicTree(Config.ticDir, "*.TIC", kTicMask, &ProcessTic);

  WriteTotals();
  rt::IoCheck(Announcement.Close());
  console::WriteLine();

  CloseIndex(Index);
  rt::Halt(0);
}
