#include "app/dry_run.h"

#include "app/modules.h"
#include "app/pending_run.h"
#include "app/outbound_dirs.h"
#include "app/tic_walk.h"
#include "index/index_format.h"
#include "index/index_tools.h"
#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "platform/runtime.h"
#include "util/strings.h"

namespace {

// What the walk's handler works with; the walk takes a plain function.
const AnnouncerConfig* walkConfig = nullptr;
const PreviewSinks* walkSinks = nullptr;
std::set<std::string>* walkAnnounced = nullptr;
RunTotals* walkTotals = nullptr;
PreviewResult* walkResult = nullptr;
OutboundDirs* walkOutbound = nullptr;

void Nothing(const std::string&) {}

bool IsAnnounced(const std::string& key) {
  return walkAnnounced->count(std::string(index_file::CutKey(key))) > 0;
}
bool Remember(const std::string& key, const std::string&) {
  return walkAnnounced->insert(std::string(index_file::CutKey(key))).second;
}

void Collect(const TicEntry& entry) {
  if (entry.verdict == TicVerdict::kAnnounce) walkResult->entries.push_back(AnnouncedFrom(entry));
}

void Emit(const dos::DirEntry& entry, const std::string& directory) {
  TicSinks sinks = {walkSinks->announce, walkSinks->console, &IsAnnounced, &Remember};
  sinks.kept = walkSinks->kept;
  sinks.judged = &Collect;
  sinks.wording = &walkResult->wording;
  ProcessTicWith(entry, directory, *walkConfig, sinks, *walkTotals, *walkOutbound);
}

}  // namespace

PreviewResult PreviewAnnouncement(const AnnouncerConfig& config,
                                  std::set<std::string>& announced, const PreviewSinks& out) {
  PreviewResult result;
  OutboundDirs outbound;
  walkConfig = &config;
  walkSinks = &out;
  walkAnnounced = &announced;
  walkTotals = &result.totals;
  walkOutbound = &outbound;
  walkResult = &result;
  out.console("");
  out.console("");
  result.wording = MakeWording(config);
  WriteAnnouncementHeading(result.wording, out.announce, out.console);
  WalkTicTree(config.ticDir, "*.TIC", kTicMask, &Emit);
  WriteTotals(result.totals, result.wording, out.announce, out.console, out.kept);
  out.console("");
  walkConfig = nullptr;
  walkSinks = nullptr;
  walkAnnounced = nullptr;
  walkTotals = nullptr;
  walkOutbound = nullptr;
  walkResult = nullptr;
  if (result.totals.AnnouncedCount > 0) {
    result.plans = PlanMessages(config, result.wording, result.entries);
  }
  return result;
}

void AddPendingNames(std::set<std::string>* announced) {
  pending_file::PendingSet pending;
  if (!ReadPending(&pending)) return;
  for (const pending_file::Announcement& a : pending.list) {
    if (!a.indexKept) announced->insert(a.names.begin(), a.names.end());
  }
  pending_file::Close(&pending);
}

bool IsWholeAnnouncement(const SubboardMessages& plan, const PreviewResult& preview) {
  return plan.parts.size() == 1 && plan.entries.size() == preview.entries.size();
}

std::set<std::string> ReadAnnouncedNames(const std::string& path) {
  std::set<std::string> names;
  // A run opens the index for reading and writing, so an index it could
  // not open stops this as it stops the run; nothing is written here.
  dos::Handle h = dos::kNoHandle;
  int e = dos::Open(path, dos::Access::kReadWrite, &h);
  if (e == dos::kFileNotFound) return names;  // a run creates it
  if (e != dos::kOk) rt::RunError(e);
  int64_t size = 0;
  e = dos::FileSize(h, &size);
  dos::Close(h);
  rt::IoCheck(e);
  if (size == 0) return names;  // a run gives it an empty tree
  IndexListing listing = ListIndex(path);
  if (!listing.faults.empty()) {
    console::Note("korridan: " + path + " is damaged (" + listing.faults.front() +
                  ") and was left as it is; `korridan-inspect check` names the damage and "
                  "`korridan-inspect repair` rebuilds the index");
    rt::RunError(dos::kReadPastEnd);
  }
  if (!listing.error.empty()) {
    console::Note("korridan: " + listing.error);
    rt::RunError(dos::kReadPastEnd);
  }
  for (const IndexEntry& entry : listing.entries) names.insert(entry.key);
  return names;
}

int RunDryRun() {
  StartModules();
  AnnouncerConfig config = ReadAnnouncerConfig();
  MapConfiguredDrives(config);
  LoadConfiguredTemplate(config);
  std::set<std::string> announced = ReadAnnouncedNames(kIndexFileName);
  AddPendingNames(&announced);
  PreviewResult preview =
      PreviewAnnouncement(config, announced, {&Nothing, &ConsoleLine, &KeptLine});

  std::string fate;
  if (preview.totals.AnnouncedCount == 0) {
    fate = "a run would post nothing: no new file was counted";
  } else if (config.subCount == 0) {
    fate = "a run would post nothing: there is no SUB line";
  } else {
    // A subboard that gets the whole announcement in one message is named
    // alone; any other says what it gets.
    fate = "a run would post to";
    for (size_t i = 0; i < preview.plans.size(); ++i) {
      const SubboardMessages& plan = preview.plans[i];
      fate += (i == 0 ? " " : ", ") + plan.key;
      if (plan.parts.empty()) {
        fate += " (nothing: no file of this run for it)";
      } else if (!IsWholeAnnouncement(plan, preview)) {
        fate += " (" + IntToText(plan.totals.AnnouncedCount) + " files in " +
                std::to_string(plan.parts.size()) +
                (plan.parts.size() == 1 ? " message)" : " messages)");
      }
    }
  }
  console::Note("korridan: dry run, nothing written; " + fate);
  pending_file::PendingSet pending;
  bool anyPending = ReadPending(&pending) && pending.AnyPending();
  if (anyPending) {
    for (const std::string& line : PendingLines(pending, "; a run tries again")) {
      console::Note("korridan: " + line);
    }
  }
  pending_file::Close(&pending);
  rt::Halt(anyPending ? rt::kExitUnreached : 0);
}
