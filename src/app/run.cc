#include "app/run.h"

#include <array>
#include <set>
#include <tuple>
#include <vector>

#include "app/announcement_text.h"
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
#include "index/index_format.h"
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

// The run's wording, its date read once for the file and every message.
Wording RunWording;

// One entry of the announcement, and whether its name went into the index.
struct RunEntry {
  std::string key;
  std::string payload;
  bool duplicate = false;  // the index would refuse it: never inserted
  bool kept = false;
  AnnouncedEntry text;
};
std::vector<RunEntry> Entries;
// The names of this run's entries, as the index keys them.
std::set<std::string, std::less<>> RunNames;

// Whether the names of this run go into the index. A name goes in, in the
// order the walk announced it, once a subboard meant to receive its entry
// was reached, or when none is meant to (korridan.$$$ is its
// announcement). A name whose subboards were all missed stays out, so that
// the next run announces its file again.
bool namesKept = false;

// A stop or run-time error after a name was kept still writes the names:
// the message is there, so the files must not be announced again.
void KeepNamesStep() {
  rt::AboutFile about(IndexPath);
  KeepIndexChanges(Index);
}

void KeepNames() {
  if (namesKept) return;
  namesKept = true;
  rt::AddExitStep(&KeepNamesStep);
}

void KeepEntry(RunEntry& entry) {
  if (entry.kept) return;
  entry.kept = true;
  if (!entry.duplicate) {
    rt::AboutFile about(IndexPath);
    InsertKey(Index, entry.key, entry.payload);
  }
  KeepNames();
}

void KeepEntriesOf(const SubboardMessages& plan) {
  for (size_t j : plan.entries) KeepEntry(Entries[j]);
}

// Only a run that counted a file touches the host BBS data, and only when
// a subboard has a message to get. `reached` receives, per SUB line,
// whether its messages were all saved.
void PostToHost(const std::vector<SubboardMessages>& plans, Reached& reached) {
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
    for (const SubboardMessages& plan : plans) {
      if (plan.parts.empty()) continue;
      run_log::Line('!', "subboard " + Cp437ToUtf8(plan.key) + " missed: " + why);
    }
    return;
  }
  console::WriteLine("Initializing Subboards... ");
  LoadSubboards(DirectoryKind::Subboards);
  for (size_t i = 0; i < plans.size(); ++i) {
    if (plans[i].parts.empty()) continue;
    reached[i] = PostAnnouncement(Announcer, Announcer.subNames[i], plans[i].parts);
    if (reached[i]) KeepEntriesOf(plans[i]);
  }
  console::WriteLine("Closing Files..");
  CloseUserFile();
  CloseHostConfig();
}

// One standard-error line per configured subboard that the announcement
// did not reach; true when there was one.
bool ReportUnreached(const std::vector<SubboardMessages>& plans, const Reached& reached) {
  bool any = false;
  for (size_t i = 0; i < plans.size(); ++i) {
    if (reached[i]) continue;
    any = true;
    size_t kept = 0;
    for (size_t j : plans[i].entries) kept += Entries[j].kept ? 1 : 0;
    std::string fate;
    if (kept == plans[i].entries.size()) {
      fate = std::string("the files of this run are kept in ") + kIndexFileName +
             " and are not announced again";
    } else if (kept == 0) {
      fate = "the files of this run are announced again by the next run";
    } else {
      fate = std::to_string(kept) + " of its " + std::to_string(plans[i].entries.size()) +
             " files reached another subboard and are kept in " + kIndexFileName +
             "; the others are announced again by the next run";
    }
    console::Note("korridan: subboard " + plans[i].key + " was not reached; " + fate);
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
  if (RunNames.count(index_file::CutKey(key)) > 0) return true;
  rt::AboutFile about(IndexPath);
  return FindKey(Index, key) > 0;
}
// The name goes into the index only once its subboards were reached.
bool AddToIndex(const std::string& key, const std::string& payload) {
  bool added = RunNames.insert(std::string(index_file::CutKey(key))).second;
  Entries.push_back({key, payload, !added, false, {}});
  return added;
}

void Judged(const TicEntry& entry) {
  if (entry.verdict == TicVerdict::kAnnounce) Entries.back().text = AnnouncedFrom(entry);
  LogTic(entry);
}

TicSinks RunSinks() {
  TicSinks sinks = {&AnnounceLine, &ConsoleLine, &InIndex, &AddToIndex, &KeptLine, &Judged};
  sinks.wording = &RunWording;
  return sinks;
}

}  // namespace

void ConsoleLine(const std::string& line) { console::WriteLine(line); }
void KeptLine(const std::string& line) { console::WriteKept(line); }

void ProcessTic(const dos::DirEntry& entry, const std::string& directory) {
  ProcessTicWith(entry, directory, Announcer, RunSinks(), Totals, Outbound);
}

void WriteAnnouncementHeading(const Wording& wording, LineSink announce, LineSink consoleLine) {
  std::vector<std::string> lines = HeadingLines(wording);
  for (size_t i = 0; i + 1 < lines.size(); ++i) announce(lines[i]);
  // The console line reads the date again.
  consoleLine(std::string("The following were hatched into the KV_HUB on ") +
              WeekdayNames[TodayWeekday()] + " " + MonthNames[TodayMonth() - 1] + " " +
              IntToText(TodayDay()) + ", " + IntToText(TodayYear()) + ".");
  if (!lines.empty()) announce(lines.back());
}

void WriteTotals(const RunTotals& totals, const Wording& wording, LineSink announce,
                 LineSink consoleLine, LineSink keptLine) {
  std::vector<std::string> lines = ClosingLines(wording, totals);
  // The totals line comes before the EXTRA line, as in the file.
  if (!lines.empty()) announce(lines.front());
  keptLine("-- " + IntToText(totals.AnnouncedCount) + " files totalling " +
           IntToText(totals.AnnouncedBytes) + " bytes");
  for (size_t i = 1; i < lines.size(); ++i) {
    announce(lines[i]);
    if (i == 1 && !wording.extraText.empty()) consoleLine(wording.extraText);
  }
  if (lines.size() < 2 && !wording.extraText.empty()) consoleLine(wording.extraText);
}

int RunAnnouncer() {
  StartModules();

  namesKept = false;
  Entries.clear();
  RunNames.clear();
  Announcer = ReadAnnouncerConfig();
  MapConfiguredDrives(Announcer);
  // A template is refused before anything is written.
  LoadConfiguredTemplate(Announcer);
  OpenRunLog();
  {
    rt::AboutFile about(IndexPath);
    Index = OpenIndex(kIndexFileName, 0, &ReleaseTimeSlice);
  }
  console::WriteLine();
  console::WriteLine();
  rt::IoCheck(Announcement.Create(kAnnouncementFileName), kAnnouncementFileName);
  RunWording = MakeWording(Announcer);
  WriteAnnouncementHeading(RunWording, &AnnounceLine, &ConsoleLine);

  Totals = RunTotals{};
  Outbound = OutboundDirs{};
  WalkTicTree(Announcer.ticDir, "*.TIC", kTicMask, &ProcessTic);

  WriteTotals(Totals, RunWording, &AnnounceLine, &ConsoleLine, &KeptLine);
  rt::IoCheck(Announcement.Close(), kAnnouncementFileName);
  console::WriteLine();

  std::vector<SubboardMessages> plans;
  Reached reached{};
  if (Totals.AnnouncedCount == 0 || Announcer.subCount == 0) {
    // Nothing to reach: the complete announcement is all this run does.
    for (RunEntry& e : Entries) KeepEntry(e);
    KeepNames();
    {
      rt::AboutFile about(IndexPath);
      KeepIndexChanges(Index);
    }
    // Without a SUB line the host files are still opened and closed.
    if (Totals.AnnouncedCount > 0) PostToHost(plans, reached);
  } else {
    std::vector<AnnouncedEntry> texts;
    texts.reserve(Entries.size());
    for (const RunEntry& e : Entries) texts.push_back(e.text);
    plans = PlanMessages(Announcer, RunWording, texts);
    // A subboard with nothing of this run to get is not looked up and
    // counts as reached; an entry that no subboard is meant for was
    // announced by korridan.$$$ alone.
    std::vector<bool> routed(Entries.size(), false);
    bool anyMessage = false;
    for (size_t i = 0; i < plans.size(); ++i) {
      for (size_t j : plans[i].entries) routed[j] = true;
      if (plans[i].parts.empty()) {
        reached[i] = true;
        KeepEntriesOf(plans[i]);
      } else {
        anyMessage = true;
      }
    }
    for (size_t j = 0; j < Entries.size(); ++j) {
      if (!routed[j]) KeepEntry(Entries[j]);
    }
    if (anyMessage) PostToHost(plans, reached);
  }
  if (namesKept) {
    rt::AboutFile about(IndexPath);
    KeepIndexChanges(Index);
  }
  bool unreached = !plans.empty() && ReportUnreached(plans, reached);

  {
    rt::AboutFile about(IndexPath);
    CloseIndex(Index);
  }
  rt::Halt(unreached ? rt::kExitUnreached : 0);
}
