#include "app/run.h"

#include <map>
#include <vector>

#include "app/announce.h"
#include "app/announcement_text.h"
#include "app/config.h"
#include "app/modules.h"
#include "app/outbound_dirs.h"
#include "app/run_entries.h"
#include "app/tic_entry.h"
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
#include "platform/version.h"
#include "util/dates.h"
#include "util/strings.h"

namespace {

// What a run-time error inside the index was about.
const std::string IndexPath = kIndexFileName;

// How long this run has waited for another's run lock.
struct RunLockWait {
  uint32_t start = 0;
  bool started = false;
  bool told = false;
};

// The state of one run, from the configuration read to the index closed.
// It outlives the exit chain: every end of the run comes from within it.
class Run final : public AnnouncementSinks {
 public:
  AnnouncerConfig config;
  // Listed once per run: every TIC searches the same directories.
  OutboundDirs outbound;
  dos::TextWriter announcement;
  HatchIndex index;
  // The run's wording, its date read once for the file and every message.
  Wording wording;
  Announcement made;
  // The entries of the announcement. Their names, and those of
  // announcements pending from earlier runs that the index has yet to
  // get, are the index's insertions held back until the announcement is
  // kept: none is announced again meanwhile, and the names are held once.
  RunEntries entries;
  // The first of the held-back insertions that are this run's entries'.
  size_t firstEntryInsertion = 0;
  // TICs of this run that named a file announced before.
  size_t alreadyAnnounced = 0;
  // The entries' texts, made only for messages.
  std::vector<AnnouncedEntry> texts;
  RunLockWait wait;

  // Writes one line of the announcement file; an I/O error ends the run.
  void Announce(const std::string& line) override {
    rt::IoCheck(announcement.WriteLine(line), kAnnouncementFileName);
  }
  void Console(const std::string& line) override { console::WriteLine(line); }
  void Kept(const std::string& line) override { console::WriteKept(line); }
  // The names of this run and of pending announcements are among them,
  // held back.
  bool IsAnnounced(const std::string& key) override {
    rt::AboutFile about(IndexPath);
    return FindKey(index, key) > 0;
  }
  // The name reaches the file once its announcement is kept.
  bool Record(const std::string& key, const std::string& payload) override {
    rt::AboutFile about(IndexPath);
    bool added = InsertKey(index, key, payload);
    entries.Add(added, key);
    return added;
  }
  // Only messages need the texts of an entry again.
  void Judged(const TicEntry& entry) override {
    if (entry.verdict == TicVerdict::kAnnounce && config.subCount > 0) entries.SetLastTexts(entry);
    LogTic(entry);
  }
  void Closed() override {
    rt::IoCheck(announcement.Close(), kAnnouncementFileName);
    console::WriteLine();
  }
  const std::vector<AnnouncedEntry>& EntryTexts() override {
    texts.reserve(entries.size());
    for (size_t j = 0; j < entries.size(); ++j) texts.push_back(entries.Texts(j));
    return texts;
  }

  void LogTic(const TicEntry& entry);
};

// Every name of the run goes into the index, and so do those of pending
// announcements; then the pending file records it. A stop or run-time
// error afterwards still writes them: their announcement is kept.
void KeepNamesStep(void* run) {
  rt::AboutFile about(IndexPath);
  KeepIndexChanges(static_cast<Run*>(run)->index);
}

void KeepAllNames(Run& run, PendingRun& pending) {
  rt::AboutFile about(IndexPath);
  if (!rt::InExitChain(&KeepNamesStep, &run)) rt::AddExitStep(&KeepNamesStep, &run);
  KeepIndexChanges(run.index);
  if (pending.set.file != dos::kNoHandle) MarkNamesKept(pending);
}

// Opens the host files once for every delivery: those pending from earlier
// runs and this run's own.
void PostToHost(const AnnouncerConfig& config, PendingRun& pending) {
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
  DeliverAll(pending, config);
  console::WriteLine("Closing Files..");
  CloseUserFile();
  CloseHostConfig();
}

// This run's announcement as the pending file takes it: a delivery per
// SUB line that has messages to get, keyed by its name and occurrence.
pending_file::NewAnnouncement OwnAnnouncement(const Run& run,
                                              const std::vector<SubboardMessages>& plans,
                                              std::vector<size_t>* planOf) {
  pending_file::NewAnnouncement added;
  const AnnouncementDate& date = run.wording.date;
  added.day = static_cast<uint32_t>(date.year) * 10000 + static_cast<uint32_t>(date.month) * 100 +
              static_cast<uint32_t>(date.day);
  added.from = run.config.posterName;
  added.to = "ALL";
  for (size_t j = 0, k = run.firstEntryInsertion; j < run.entries.size(); ++j) {
    added.names.push_back(run.entries.Inserted(j)
                              ? std::string(HeldBackKey(run.index, k++))
                              : std::string(index_file::CutKey(run.entries.RefusedKey(j))));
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

// The log's account of one TIC; names and areas are CP437, as the TIC
// brought them.
void Run::LogTic(const TicEntry& entry) {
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
        ++alreadyAnnounced;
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
std::string EndOfRun(void* context, int code) {
  const Run& run = *static_cast<const Run*>(context);
  const size_t already = run.alreadyAnnounced;
  if (already > 0) {
    run_log::Line(':', std::to_string(already) +
                           (already == 1 ? " TIC file named a file" : " TIC files named files") +
                           " already announced");
  }
  const RunTotals& totals = run.made.totals;
  return "end: " + IntToText(totals.AnnouncedCount) + " files totalling " +
         TrimLeft(FormatThousands(totals.AnnouncedBytes, 0)) + " bytes, exit code " +
         std::to_string(code);
}

// The log is opened once the DRIVE lines are mapped, as its path may lie
// on one of their drives.
void OpenRunLog(Run& run) {
  if (run.config.logPath.empty()) return;
  if (!run_log::Open(run.config.logPath)) return;
  run_log::SetEndText(&EndOfRun, &run);
  std::string dir;
  if (dos::calls.hostCurrentDir(&dir) != dos::kOk) dir = ".";
  run_log::Line('*', std::string("korridan ") + kVersionText + " started in " + dir);
  run_log::WriteHeld();
}

// A run that waits for another's run lock says so after a while; under -q
// only the end of the wait is told.
constexpr uint32_t kWaitToldAfterTicks = 91;  // 5 seconds

void PauseForRunLock(void* context, int16_t ticks) {
  RunLockWait& wait = *static_cast<RunLockWait*>(context);
  uint32_t now = dos::Ticks();
  if (!wait.started) {
    wait.started = true;
    wait.start = now;
  }
  uint32_t waited = now >= wait.start ? now - wait.start : 0;
  if (!wait.told && waited >= kWaitToldAfterTicks && !console::Quiet()) {
    wait.told = true;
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

}  // namespace

int RunAnnouncer() {
  StartModules();

  // Every sysop's line of the run goes to the log, once it is open.
  run_log::TakeNotes();
  // The run ends inside Halt, whose exit steps find it alive.
  Run run;
  run.config = ReadAnnouncerConfig();
  AnnouncerConfig& config = run.config;
  MapConfiguredDrives(config);
  CheckConfiguredDirectories(config);
  run_log::SetLevel(config.logLevel);
  // A refused configuration or template stops the run before anything but
  // the log is written.
  if (ConfigRefused(config)) {
    OpenRunLog(run);
    rt::Halt(rt::kExitBadConfig);
  }
  OpenRunLog(run);
  LoadConfiguredTemplate(config);
  {
    rt::AboutFile about(IndexPath);
    run.index = OpenIndex(kIndexFileName, 0, {&PauseForRunLock, &run.wait});
  }
  PendingRun pending;
  OpenPending(pending);
  {
    rt::AboutFile about(IndexPath);
    for (const std::string& name : NamesNotKept(pending)) InsertKey(run.index, name, {});
    run.firstEntryInsertion = HeldBackInsertions(run.index);
  }
  console::WriteLine();
  console::WriteLine();
  rt::IoCheck(run.announcement.Create(kAnnouncementFileName), kAnnouncementFileName);
  run.wording = MakeWording(config);
  Announce(config, run.wording, run, run.outbound, run.made);
  const RunTotals& totals = run.made.totals;
  const std::vector<SubboardMessages>& plans = run.made.plans;

  bool anyMessage = false;
  for (const SubboardMessages& plan : plans) anyMessage |= !plan.parts.empty();
  if (!plans.empty()) {
    // An entry that no subboard is meant for was announced by korridan.$$$
    // alone: with SUB lines, the sysop hears of it.
    std::vector<bool> routed(run.entries.size(), false);
    for (const SubboardMessages& plan : plans) {
      for (size_t j : plan.entries) routed[j] = true;
    }
    for (size_t j = 0; j < run.entries.size(); ++j) {
      if (!routed[j] && run.entries.Inserted(j)) NoteUnreceived(run.texts[j]);
    }
  }
  if (anyMessage) {
    // Once the pending file holds the messages, they are posted by this
    // run or a later one: the announcement is kept.
    std::vector<size_t> planOf;
    pending_file::NewAnnouncement added = OwnAnnouncement(run, plans, &planOf);
    PlanSource source{&plans, &planOf};
    AddOwnAnnouncement(pending, added, &PartOfPlan, &source);
  }
  // Nothing to post: the complete announcement is all this run does.
  KeepAllNames(run, pending);
  // Without a SUB line the host files are still opened and closed.
  // A subboard with nothing of this run to get is not looked up.
  const bool noSubLine = totals.AnnouncedCount > 0 && config.subCount == 0;
  if (noSubLine || anyMessage || HasEarlier(pending)) PostToHost(config, pending);
  bool stillPending = FinishPending(pending);

  {
    rt::AboutFile about(IndexPath);
    CloseIndex(run.index);
  }
  // Files in a listing that failed part-way are announced by a later run.
  bool lost = run.made.walkLost || run.outbound.ListingFailed();
  int code = stillPending ? rt::kExitUnreached : lost ? rt::kExitListingFailed : 0;
  // A quiet run that ends in a failure shows the totals it held back.
  if (code != 0 && totals.AnnouncedCount == 0 && console::Quiet() && !console::KeptShown()) {
    KeptLine(TotalsLine(totals));
  }
  rt::Halt(code);
}
