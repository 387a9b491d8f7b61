#include "app/run.h"

#include <map>
#include <vector>

#include "app/announcement_text.h"
#include "app/config.h"
#include "app/modules.h"
#include "app/outbound_dirs.h"
#include "app/run_entries.h"
#include "app/tic_entry.h"
#include "app/tic_walk.h"
#include "app/pending_run.h"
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
#include "platform/drive_map.h"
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

// The run's wording, its date read once for the file and every message.
Wording RunWording;

// The entries of the announcement. Their names, and those of
// announcements pending from earlier runs that the index has yet to get,
// are the index's insertions held back until the announcement is kept:
// none is announced again meanwhile, and the names are held once.
RunEntries Entries;
// The first of the held-back insertions that are this run's entries'.
size_t FirstEntryInsertion = 0;

// Every name of the run goes into the index, and so do those of pending
// announcements; then the pending file records it. A stop or run-time
// error afterwards still writes them: their announcement is kept.
void KeepNamesStep() {
  rt::AboutFile about(IndexPath);
  KeepIndexChanges(Index);
}

void KeepAllNames(PendingRun& pending) {
  rt::AboutFile about(IndexPath);
  if (!rt::InExitChain(&KeepNamesStep)) rt::AddExitStep(&KeepNamesStep);
  KeepIndexChanges(Index);
  if (pending.set.file != dos::kNoHandle) MarkNamesKept(pending);
}

// Opens the host files once for every delivery: those pending from earlier
// runs and this run's own.
void PostToHost(PendingRun& pending) {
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
    for (const pending_file::Announcement& a : pending.set.list) {
      for (const pending_file::Delivery& d : a.deliveries) {
        if (d.Pending()) run_log::Line('!', "subboard " + Cp437ToUtf8(d.key) + " missed: " + why);
      }
    }
    NothingTried(pending, "the host files did not open");
    return;
  }
  console::WriteLine("Initializing Subboards... ");
  LoadSubboards(DirectoryKind::Subboards);
  DeliverAll(pending, Announcer);
  console::WriteLine("Closing Files..");
  CloseUserFile();
  CloseHostConfig();
}

// This run's announcement as the pending file takes it: a delivery per
// SUB line that has messages to get, keyed by its name and occurrence.
pending_file::NewAnnouncement OwnAnnouncement(const std::vector<SubboardMessages>& plans,
                                              std::vector<size_t>* planOf) {
  pending_file::NewAnnouncement added;
  const AnnouncementDate& date = RunWording.date;
  added.day = static_cast<uint32_t>(date.year) * 10000 + static_cast<uint32_t>(date.month) * 100 +
              static_cast<uint32_t>(date.day);
  added.from = Announcer.posterName;
  added.to = "ALL";
  for (size_t j = 0, k = FirstEntryInsertion; j < Entries.size(); ++j) {
    added.names.push_back(Entries.Inserted(j) ? std::string(HeldBackKey(Index, k++))
                                              : std::string(index_file::CutKey(Entries.RefusedKey(j))));
  }
  std::map<std::string, uint16_t> seen;
  for (size_t i = 0; i < plans.size(); ++i) {
    const uint16_t occurrence = ++seen[plans[i].key];
    if (plans[i].parts.empty()) continue;
    pending_file::NewDelivery d;
    d.key = plans[i].key;
    d.occurrence = occurrence;
    d.parts = static_cast<uint16_t>(plans[i].parts.size());
    for (size_t j : plans[i].entries) d.files.push_back(static_cast<uint16_t>(j));
    added.deliveries.push_back(std::move(d));
    planOf->push_back(i);
  }
  return added;
}

struct PlanSource {
  const std::vector<SubboardMessages>* plans;
  const std::vector<size_t>* planOf;
};

pending_file::Part PartOfPlan(const void* context, size_t delivery, size_t part) {
  const auto* source = static_cast<const PlanSource*>(context);
  const MessagePart& m = (*source->plans)[(*source->planOf)[delivery]].parts[part];
  return {m.subject, m.lines};
}

// TICs of this run that named a file announced before.
size_t AlreadyAnnounced = 0;

// The log's account of one TIC; names and areas are CP437, as the TIC
// brought them.
void LogTic(const TicEntry& entry) {
  if (!run_log::IsOpen()) return;
  const std::string name = Cp437ToUtf8(entry.tic.fileName);
  switch (entry.verdict) {
    case TicVerdict::kNotPlainName:
      run_log::Line('!', name + " is not a plain file name, skipped");
      return;
    case TicVerdict::kNotFound:
      run_log::Line('!', name + " not found in any of the outbound directories");
      return;
    case TicVerdict::kAlreadyAnnounced:
      // Kept TICs come back every run: the normal log sums them up.
      if (run_log::CurrentLevel() == run_log::Level::kVerbose) {
        run_log::Line(':', name + " already hatched");
      } else {
        ++AlreadyAnnounced;
      }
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
                           Cp437ToUtf8(entry.path) + dos::MappedNote(entry.path) +
                           " cannot be opened: " +
                           dos::ErrorPhrase(entry.sizeError) + "; not counted");
  }
}

// The end line of the log, after the sum of the files already announced.
std::string EndOfRun(int code) {
  if (AlreadyAnnounced > 0) {
    run_log::Line(':', std::to_string(AlreadyAnnounced) +
                           (AlreadyAnnounced == 1 ? " TIC file named a file" : " TIC files named files") +
                           " already announced");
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
  run_log::WriteHeld();
}

// A run that waits for another's run lock says so after a while; under -q
// only the end of the wait is told.
constexpr uint32_t kWaitToldAfterTicks = 91;  // 5 seconds
uint32_t waitStart = 0;
bool waitStarted = false;
bool waitTold = false;

void PauseForRunLock(int16_t ticks) {
  uint32_t now = dos::Ticks();
  if (!waitStarted) {
    waitStarted = true;
    waitStart = now;
  }
  uint32_t waited = now >= waitStart ? now - waitStart : 0;
  if (!waitTold && waited >= kWaitToldAfterTicks && !console::Quiet()) {
    waitTold = true;
    console::Note(std::string("korridan: another run holds ") + kIndexFileName +
                  "; waiting up to 60 seconds for it to end");
  }
  ReleaseTimeSlice(ticks);
}

// An entry that no subboard receives was announced by korridan.$$$ alone;
// with subboards configured that is a choice of the AREAS lines the sysop
// hears of.
void NoteUnreceived(const AnnouncedEntry& entry) {
  std::string line = "korridan: " + entry.fileName + " (area " + entry.area +
                     ") goes to no subboard: no AREAS line takes its area; korridan.$$$ is its "
                     "only announcement";
  console::Note(line);
}

// Writes one line of the announcement file; an I/O error ends the run.
void AnnounceLine(const std::string& text) {
  rt::IoCheck(Announcement.WriteLine(text), kAnnouncementFileName);
}

// The names of this run and of pending announcements are among them,
// held back.
bool InIndex(const std::string& key) {
  rt::AboutFile about(IndexPath);
  return FindKey(Index, key) > 0;
}
// The name reaches the file once its announcement is kept.
bool AddToIndex(const std::string& key, const std::string& payload) {
  rt::AboutFile about(IndexPath);
  bool added = InsertKey(Index, key, payload);
  Entries.Add(added, key);
  return added;
}

// Only messages need the texts of an entry again.
void Judged(const TicEntry& entry) {
  if (entry.verdict == TicVerdict::kAnnounce && Announcer.subCount > 0) Entries.SetLastTexts(entry);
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

std::string TotalsLine(const RunTotals& totals) {
  return "-- " + IntToText(totals.AnnouncedCount) + " files totalling " +
         IntToText(totals.AnnouncedBytes) + " bytes";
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
  // Under -q a run that found nothing new and has told of no failure
  // shows nothing at all.
  LineSink totalsLine = totals.AnnouncedCount > 0 || console::KeptShown() ? keptLine : consoleLine;
  totalsLine(TotalsLine(totals));
  for (size_t i = 1; i < lines.size(); ++i) {
    announce(lines[i]);
    if (i == 1 && !wording.extraText.empty()) consoleLine(wording.extraText);
  }
  if (lines.size() < 2 && !wording.extraText.empty()) consoleLine(wording.extraText);
}

int RunAnnouncer() {
  StartModules();

  Entries.Clear();
  AlreadyAnnounced = 0;
  waitStarted = waitTold = false;
  // Every sysop's line of the run goes to the log, once it is open.
  run_log::TakeNotes();
  Announcer = ReadAnnouncerConfig();
  MapConfiguredDrives(Announcer);
  CheckConfiguredDirectories(Announcer);
  run_log::SetLevel(Announcer.logLevel);
  // A refused configuration or template stops the run before anything but
  // the log is written.
  if (ConfigRefused(Announcer)) {
    OpenRunLog();
    rt::Halt(rt::kExitBadConfig);
  }
  OpenRunLog();
  LoadConfiguredTemplate(Announcer);
  {
    rt::AboutFile about(IndexPath);
    Index = OpenIndex(kIndexFileName, 0, &PauseForRunLock);
  }
  PendingRun pending;
  OpenPending(pending);
  {
    rt::AboutFile about(IndexPath);
    for (const std::string& name : NamesNotKept(pending)) InsertKey(Index, name, {});
    FirstEntryInsertion = HeldBackInsertions(Index);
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
  bool anyMessage = false;
  if (Totals.AnnouncedCount > 0 && Announcer.subCount > 0) {
    std::vector<AnnouncedEntry> texts;
    texts.reserve(Entries.size());
    for (size_t j = 0; j < Entries.size(); ++j) texts.push_back(Entries.Texts(j));
    plans = PlanMessages(Announcer, RunWording, texts);
    for (const SubboardMessages& plan : plans) anyMessage |= !plan.parts.empty();
    // An entry that no subboard is meant for was announced by korridan.$$$
    // alone: with SUB lines, the sysop hears of it.
    std::vector<bool> routed(Entries.size(), false);
    for (const SubboardMessages& plan : plans) {
      for (size_t j : plan.entries) routed[j] = true;
    }
    for (size_t j = 0; j < Entries.size(); ++j) {
      if (!routed[j] && Entries.Inserted(j)) NoteUnreceived(texts[j]);
    }
  }
  if (anyMessage) {
    // Once the pending file holds the messages, they are posted by this
    // run or a later one: the announcement is kept.
    std::vector<size_t> planOf;
    pending_file::NewAnnouncement added = OwnAnnouncement(plans, &planOf);
    PlanSource source{&plans, &planOf};
    AddOwnAnnouncement(pending, added, &PartOfPlan, &source);
  }
  // Nothing to post: the complete announcement is all this run does.
  KeepAllNames(pending);
  // Without a SUB line the host files are still opened and closed.
  // A subboard with nothing of this run to get is not looked up.
  const bool noSubLine = Totals.AnnouncedCount > 0 && Announcer.subCount == 0;
  if (noSubLine || anyMessage || HasEarlier(pending)) PostToHost(pending);
  bool stillPending = FinishPending(pending);

  {
    rt::AboutFile about(IndexPath);
    CloseIndex(Index);
  }
  // Files in a listing that failed part-way are announced by a later run.
  bool lost = WalkLostEntries() || Outbound.ListingFailed();
  int code = stillPending ? rt::kExitUnreached : lost ? rt::kExitListingFailed : 0;
  // A quiet run that ends in a failure shows the totals it held back.
  if (code != 0 && Totals.AnnouncedCount == 0 && console::Quiet() && !console::KeptShown()) {
    KeptLine(TotalsLine(Totals));
  }
  rt::Halt(code);
}
