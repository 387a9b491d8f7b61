#include "app/run.h"

#include "app/config.h"
#include "app/tic_entry.h"
#include "app/tic_walk.h"
#include "app/post.h"
#include "fatal/fatal_error.h"
#include "host/host_config.h"
#include "host/subboards.h"
#include "host/user_file.h"
#include "msgbase/message_base.h"
#include "share/byte_file.h"
#include "share/multitasker.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "util/dates.h"
#include "util/strings.h"

uint16_t AnnouncedCount = 0;
int64_t AnnouncedBytes = 0;
dos::TextWriter Announcement;
HatchIndex Index;

namespace {

constexpr uint8_t kTicMask = 63;

void StartModules() {
  rt::InstallMemoryHandler();
  FatalErrorStartup();
  MultitaskerStartup();
  ShareStartup();
  HostConfigStartup();
  UserFileStartup();
  MessageBaseStartup();
}

// Only a run that counted a file touches the host BBS data.
void PostToHost() {
  console::Write("Opening Files... ");
  console::Flush();
  if (!LoadHostConfig({HostFile::Config, HostFile::Nodes}) || !OpenUserFile()) {
    console::WriteLine("could not open config,nodes, or user file");
    CloseHostConfig();  // a load that succeeded before the user file failed
    return;
  }
  console::WriteLine("Initializing Subboards... ");
  LoadSubboards(DirectoryKind::Subboards);
  for (size_t i = 0; i < Announcer.subCount; ++i) PostAnnouncement(Announcer.subNames[i]);
  console::WriteLine("Closing Files..");
  CloseUserFile();
  CloseHostConfig();
}

void ConsoleLine(const std::string& line) { console::WriteLine(line); }

}  // namespace

void WriteHeader(LineSink announce, LineSink consoleLine) {
  announce("\\gyThe following were hatched into the \\whKV_HUB\\gy on _");
  announce(std::string("\\wh") + WeekdayNames[TodayWeekday()] + " " +
           MonthNames[TodayMonth() - 1] + " " + IntToText(TodayDay()) + "\\gy,\\wh " +
           IntToText(TodayYear()) + "\\gy.");
  // The console line reads the date again.
  consoleLine(std::string("The following were hatched into the KV_HUB on ") +
              WeekdayNames[TodayWeekday()] + " " + MonthNames[TodayMonth() - 1] + " " +
              IntToText(TodayDay()) + ", " + IntToText(TodayYear()) + ".");
  announce("");
}

void WriteTotals(LineSink announce, LineSink consoleLine) {
  announce("\\gr-- \\wh" + IntToText(AnnouncedCount) + "\\gy files totalling \\wh" +
           IntToText(AnnouncedBytes) + " \\gybytes");
  consoleLine("-- " + IntToText(AnnouncedCount) + " files totalling " +
              IntToText(AnnouncedBytes) + " bytes");
  announce("\\gy" + Announcer.extraText);
  if (!Announcer.extraText.empty()) consoleLine(Announcer.extraText);
  announce(std::string("\\bk-- korridan v") + kVersionText + " by Orvanek\\no");
}

void AnnounceLine(const std::string& text) { rt::IoCheck(Announcement.WriteLine(text)); }

int RunAnnouncer() {
  StartModules();

  ReadAnnouncerConfig();
  Index = OpenIndex(kIndexFileName, 0);
  console::WriteLine();
  console::WriteLine();
  rt::IoCheck(Announcement.Create(kAnnouncementFileName));
  WriteHeader(&AnnounceLine, &ConsoleLine);

  AnnouncedCount = 0;
  AnnouncedBytes = 0;
  WalkTicTree(Announcer.ticDir, "*.TIC", kTicMask, &ProcessTic);

  WriteTotals(&AnnounceLine, &ConsoleLine);
  rt::IoCheck(Announcement.Close());
  console::WriteLine();

  if (AnnouncedCount > 0) PostToHost();

  CloseIndex(Index);
  rt::Halt(0);
}
