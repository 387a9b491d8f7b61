#include "app/run.h"

#include <array>
#include <tuple>

#include "app/config.h"
#include "app/modules.h"
#include "app/outbound_dirs.h"
#include "app/tic_entry.h"
#include "app/tic_walk.h"
#include "app/post.h"
#include "host/host_config.h"
#include "host/subboards.h"
#include "host/user_file.h"
#include "index/hatch_index.h"
#include "share/multitasker.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "platform/run_log.h"
#include "platform/runtime.h"
#include "platform/text_file.h"
#include "util/dates.h"
#include "util/strings.h"

namespace {

// The state of the run, from the configuration read to the index closed.
AnnouncerConfig Announcer;
RunTotals Totals;
// Listed once per run: every TIC searches the same directories.
OutboundDirs Outbound;
dos::TextWriter Announcement;
HatchIndex Index;
// What a run-time error inside the index was about.
const std::string IndexPath = kIndexFileName;

// Per SUB line: the announcement was saved there.
using Reached = std::array<bool, std::tuple_size_v<decltype(AnnouncerConfig::subNames)>>;

// Whether the names this run added go into the index. They do once the
// announcement reached a configured subboard, or is complete when there is
// none to reach (no SUB line, or nothing counted); a run that reached none
// leaves the index as it found it, so that the next run announces again.
bool namesKept = false;

// A stop or run-time error after a subboard was reached still writes the
// names: the message is there, so the files must not be announced again.
void KeepNamesStep() {
  rt::AboutFile about(IndexPath);
  KeepIndexChanges(Index);
}

void KeepNames() {
  if (namesKept) return;
  namesKept = true;
  rt::AddExitStep(&KeepNamesStep);
}

// Only a run that counted a file touches the host BBS data. `reached`
// receives, per SUB line, whether the announcement was saved there.
void PostToHost(Reached& reached) {
  console::Write("Opening Files... ");
  console::Flush();
  if (!LoadHostConfig({HostFile::Config, HostFile::Nodes}) || !OpenUserFile()) {
    // Kept under -q: no subboard is reached, and this says why.
    console::WriteKept("could not open config,nodes, or user file");
    std::string why = "could not open config,nodes, or user file";
    if (!LastHostFailure().text.empty()) {
      console::Note("korridan: " + LastHostFailure().text);
      why += " (" + LastHostFailure().text + ")";
    }
    CloseHostConfig();  // a load that succeeded before the user file failed
    for (size_t i = 0; i < Announcer.subCount; ++i) {
      std::string key = TrimRight(TrimLeft(UpperCase(Announcer.subNames[i])));
      run_log::Line('!', "subboard " + Cp437ToUtf8(key) + " missed: " + why);
    }
    return;
  }
  console::WriteLine("Initializing Subboards... ");
  LoadSubboards(DirectoryKind::Subboards);
  for (size_t i = 0; i < Announcer.subCount; ++i) {
    reached[i] = PostAnnouncement(Announcer, Totals.AnnouncedCount, Announcer.subNames[i]);
    if (reached[i]) KeepNames();
  }
  console::WriteLine("Closing Files..");
  CloseUserFile();
  CloseHostConfig();
}

// One standard-error line per configured subboard that the announcement
// did not reach; true when there was one.
bool ReportUnreached(const Reached& reached) {
  bool any = false;
  for (size_t i = 0; i < Announcer.subCount; ++i) {
    if (reached[i]) continue;
    any = true;
    std::string key = TrimRight(TrimLeft(UpperCase(Announcer.subNames[i])));
    std::string fate = namesKept ? std::string("the files of this run are kept in ") +
                                       kIndexFileName + " and are not announced again"
                                 : "the files of this run are announced again by the next run";
    console::Note("korridan: subboard " + key + " was not reached; " + fate);
  }
  return any;
}

// The log's account of one TIC; names and areas are CP437, as the TIC
// brought them.
void LogTic(const TicEntry& entry) {
  const std::string name = Cp437ToUtf8(entry.tic.fileName);
  switch (entry.verdict) {
    case TicVerdict::kNotPlainName:
      run_log::Line('!', name + " is not a plain file name, skipped");
      return;
    case TicVerdict::kNotFound:
      run_log::Line('!', name + " not found in any of the outbound directories");
      return;
    case TicVerdict::kAlreadyAnnounced:
      run_log::Line(':', name + " already hatched");
      return;
    case TicVerdict::kAnnounce:
      break;
  }
  const std::string area = Cp437ToUtf8(entry.tic.area);
  if (entry.sized) {
    run_log::Line('+', "announced " + name + " (" + TrimLeft(FormatThousands(entry.size, 0)) +
                           " bytes) in area " + area);
  } else {
    run_log::Line('!', "announced " + name + " in area " + area + " with the size <ERROR>: " +
                           Cp437ToUtf8(entry.path) + " cannot be opened: " +
                           dos::ErrorPhrase(entry.sizeError) + "; not counted");
  }
}

// The end line of the log; a run that found the index held says so first.
std::string EndOfRun(int code) {
  if (code == rt::kExitIndexBusy) {
    run_log::Line('!', std::string("another run holds ") + kIndexFileName +
                           "; waited 60 seconds, nothing was written");
  }
  return "end: " + IntToText(Totals.AnnouncedCount) + " files totalling " +
         TrimLeft(FormatThousands(Totals.AnnouncedBytes, 0)) + " bytes, exit code " +
         std::to_string(code);
}

// The log is opened once the DRIVE lines are mapped, as its path may lie
// on one of their drives.
void OpenRunLog() {
  if (Announcer.logPath.empty()) return;
  if (!run_log::Open(Announcer.logPath)) return;
  run_log::SetEndText(&EndOfRun);
  std::string dir;
  if (dos::calls.hostCurrentDir(&dir) != dos::kOk) dir = ".";
  run_log::Line('*', std::string("korridan ") + kVersionText + " started in " + dir);
}

// Writes one line of the announcement file; an I/O error ends the run.
void AnnounceLine(const std::string& text) {
  rt::IoCheck(Announcement.WriteLine(text), kAnnouncementFileName);
}

bool InIndex(const std::string& key) {
  rt::AboutFile about(IndexPath);
  return FindKey(Index, key) > 0;
}
bool AddToIndex(const std::string& key, const std::string& payload) {
  rt::AboutFile about(IndexPath);
  return InsertKey(Index, key, payload);
}

constexpr TicSinks kRunSinks = {&AnnounceLine, &ConsoleLine, &InIndex, &AddToIndex, &KeptLine,
                                 &LogTic};

}  // namespace

void ConsoleLine(const std::string& line) { console::WriteLine(line); }
void KeptLine(const std::string& line) { console::WriteKept(line); }

void ProcessTic(const dos::DirEntry& entry, const std::string& directory) {
  ProcessTicWith(entry, directory, Announcer, kRunSinks, Totals, Outbound);
}

void WriteAnnouncementHeading(LineSink announce, LineSink consoleLine) {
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

void WriteTotals(const RunTotals& totals, const AnnouncerConfig& config, LineSink announce,
                 LineSink consoleLine, LineSink keptLine) {
  announce("\\gr-- \\wh" + IntToText(totals.AnnouncedCount) + "\\gy files totalling \\wh" +
           IntToText(totals.AnnouncedBytes) + " \\gybytes");
  keptLine("-- " + IntToText(totals.AnnouncedCount) + " files totalling " +
           IntToText(totals.AnnouncedBytes) + " bytes");
  announce("\\gy" + config.extraText);
  if (!config.extraText.empty()) consoleLine(config.extraText);
  announce(std::string("\\bk-- korridan v") + kVersionText + " by Orvanek\\no");
}

int RunAnnouncer() {
  StartModules();

  namesKept = false;
  Announcer = ReadAnnouncerConfig();
  MapConfiguredDrives(Announcer);
  OpenRunLog();
  {
    rt::AboutFile about(IndexPath);
    Index = OpenIndex(kIndexFileName, 0, &ReleaseTimeSlice);
  }
  console::WriteLine();
  console::WriteLine();
  rt::IoCheck(Announcement.Create(kAnnouncementFileName), kAnnouncementFileName);
  WriteAnnouncementHeading(&AnnounceLine, &ConsoleLine);

  Totals = RunTotals{};
  Outbound = OutboundDirs{};
  WalkTicTree(Announcer.ticDir, "*.TIC", kTicMask, &ProcessTic);

  WriteTotals(Totals, Announcer, &AnnounceLine, &ConsoleLine, &KeptLine);
  rt::IoCheck(Announcement.Close(), kAnnouncementFileName);
  console::WriteLine();

  // Nothing to reach: the complete announcement is all this run does.
  if (Totals.AnnouncedCount == 0 || Announcer.subCount == 0) {
    KeepNames();
    rt::AboutFile about(IndexPath);
    KeepIndexChanges(Index);
  }
  Reached reached{};
  if (Totals.AnnouncedCount > 0) PostToHost(reached);
  if (namesKept) {
    rt::AboutFile about(IndexPath);
    KeepIndexChanges(Index);
  }
  bool unreached = Totals.AnnouncedCount > 0 && ReportUnreached(reached);

  {
    rt::AboutFile about(IndexPath);
    CloseIndex(Index);
  }
  rt::Halt(unreached ? rt::kExitUnreached : 0);
}
