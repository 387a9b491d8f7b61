#include "app/dry_run.h"

#include <utility>

#include "app/announce.h"
#include "app/areas.h"
#include "app/modules.h"
#include "app/pending_run.h"
#include "app/outbound_dirs.h"
#include "app/post.h"
#include "host/host_config.h"
#include "host/subboards.h"
#include "host/user_file.h"
#include "msgbase/message_base.h"
#include "platform/drive_map.h"
#include "index/index_format.h"
#include "index/index_tools.h"
#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "platform/runtime.h"
#include "util/strings.h"

namespace {

void Nothing(const std::string&) {}
void NoteLine(const std::string& line) { console::Note(line); }

// The dry run's table of OS calls: every open is for reading, no lock is
// taken (so a node's lock cannot be seen: a base it holds counts as fine),
// and nothing can be created, written or renamed.
dos::Calls hostCalls;

// A file a run would open for writing and could not (a read-only index)
// ends this as it ends the run.
int OpenForReading(const std::string& path, dos::Access access, dos::Handle* out) {
  if (access == dos::Access::kReadWrite) {
    std::string host;
    if (int e = dos::ResolveForOpen(path, true, &host); e == dos::kAccessDenied) return e;
  }
  return hostCalls.open(path, dos::Access::kReadOnly, out);
}
int NoLock(dos::Handle, dos::LockMode, int64_t, int64_t) { return dos::kOk; }
int NoWrite(dos::Handle, int64_t, const void*, size_t, size_t*) { return dos::kAccessDenied; }
int NoCreate(const std::string&, dos::Handle*) { return dos::kAccessDenied; }
int NoRename(const std::string&, const std::string&) { return dos::kAccessDenied; }
int NoHostWrite(const std::string&, const std::string&) { return dos::kAccessDenied; }
int NoMakeDirs(const std::string&) { return dos::kAccessDenied; }

void ReadOnlyCalls() {
  hostCalls = dos::calls;
  dos::calls.open = &OpenForReading;
  dos::calls.lock = &NoLock;
  dos::calls.write = &NoWrite;
  dos::calls.create = &NoCreate;
  dos::calls.createNew = &NoCreate;
  dos::calls.rename = &NoRename;
  dos::calls.hostWriteFile = &NoHostWrite;
  dos::calls.hostMakeDirs = &NoMakeDirs;
}

// Whether the host files open and every SUB line's base opens: what a run
// needs to reach its subboards. Each problem is named on standard error.
bool HostHoldsEverySubboard(const AnnouncerConfig& config) {
  if (!LoadHostConfig({HostFile::Config, HostFile::Nodes}) || !OpenUserFile()) {
    std::string why = LastHostFailure().text.empty() ? std::string() : ": " + LastHostFailure().text;
    console::Note("korridan: -n: could not open config,nodes, or user file" + why +
                  "; a run reaches no subboard");
    CloseHostConfig();
    return false;
  }
  bool all = true;
  LoadSubboards(DirectoryKind::Subboards);
  for (size_t i = 0; i < config.subCount; ++i) {
    std::string key = SubKey(config.subNames[i]);
    SubboardEntry* entry = FindSubboard(key);
    if (entry == nullptr || entry->name != key) {
      all = false;
      NoteKnownSubboards(key);
      continue;
    }
    if (!OpenMessageBase(key, ActiveBase(), kAllBaseFiles)) {
      all = false;
      console::Note("korridan: -n: subboard " + key + " does not open: " +
                    (LastBaseFailure().empty() ? std::string("Error opening subboard!")
                                               : LastBaseFailure()));
      continue;
    }
    CloseMessageBase(ActiveBase());
  }
  CloseUserFile();
  CloseHostConfig();
  return all;
}

// A log that a run could not append to is no stop, but the sysop hears of
// it before the first run does.
void CheckLog(const AnnouncerConfig& config) {
  if (config.logPath.empty()) return;
  std::string host;
  int e = dos::ResolveForOpen(config.logPath, true, &host);
  if (e == dos::kFileNotFound) e = dos::ResolveForCreate(config.logPath, &host);
  if (e == dos::kOk) return;
  console::Note("korridan: -n: log " + config.logPath + " cannot be appended to: " +
                dos::ErrorPhrase(e) + "; a run goes on without it");
}

// The lines to the preview's sinks, the names against those given and
// those announced before in the walk, nothing written.
class PreviewWalk final : public AnnouncementSinks {
 public:
  PreviewWalk(const PreviewSinks& out, std::set<std::string>& announced, PreviewResult& result)
      : out_(out), announced_(announced), result_(result) {}

  void Announce(const std::string& line) override { out_.announce(line); }
  void Console(const std::string& line) override { out_.console(line); }
  void Kept(const std::string& line) override {
    (out_.kept != nullptr ? out_.kept : out_.console)(line);
  }
  bool IsAnnounced(const std::string& key) override {
    return announced_.count(std::string(index_file::CutKey(key))) > 0;
  }
  bool Record(const std::string& key, const std::string&) override {
    return announced_.insert(std::string(index_file::CutKey(key))).second;
  }
  void Judged(const TicEntry& entry) override {
    if (entry.verdict == TicVerdict::kAnnounce) result_.entries.push_back(AnnouncedFrom(entry));
  }
  void Closed() override { out_.console(""); }
  const std::vector<AnnouncedEntry>& EntryTexts() override { return result_.entries; }

 private:
  const PreviewSinks& out_;
  std::set<std::string>& announced_;
  PreviewResult& result_;
};

}  // namespace

PreviewResult PreviewAnnouncement(const AnnouncerConfig& config,
                                  std::set<std::string>& announced, const PreviewSinks& out) {
  PreviewResult result;
  OutboundDirs outbound;
  PreviewWalk walk(out, announced, result);
  out.console("");
  out.console("");
  result.wording = MakeWording(config);
  Announcement made;
  Announce(config, result.wording, walk, outbound, made);
  result.totals = made.totals;
  result.walkLost = made.walkLost;
  result.plans = std::move(made.plans);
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
  // With 12 entries in the preview, a plan of 12 in one part is whole; 12 in two parts, or 9 in
  // one, are not.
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
  // Closed before the error is looked at, since IoCheck may end the run, and before ListIndex,
  // which takes the path and not this handle.
  dos::Close(h);
  rt::IoCheck(e);
  if (size == 0) return names;  // a run gives it an empty tree
  IndexListing listing = ListIndex(path);
  // Faults are looked at before the general error, so a damaged index gets the note that names the
  // repair; only the first fault is quoted.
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

void ShowMessages(const PreviewResult& preview, LineSink heading, LineSink text) {
  for (const SubboardMessages& plan : preview.plans) {
    if (plan.parts.empty()) {
      heading("=== " + plan.key + ": no message, no file of this run for it");
      continue;
    }
    if (IsWholeAnnouncement(plan, preview)) {
      heading("=== " + plan.key + ": the announcement above, \"" + plan.parts[0].subject + "\"");
      continue;
    }
    for (size_t k = 0; k < plan.parts.size(); ++k) {
      const MessagePart& part = plan.parts[k];
      heading("=== " + plan.key + ": message " + std::to_string(k + 1) + " of " +
              std::to_string(plan.parts.size()) + ", \"" + part.subject + "\", " +
              std::to_string(part.lines.size()) + " lines");
      for (const std::string& line : part.lines) text(line);
    }
  }
}

int RunDryRun() {
  StartModules();
  ReadOnlyCalls();
  AnnouncerConfig config = ReadAnnouncerConfig();
  MapConfiguredDrives(config);
  CheckConfiguredDirectories(config);
  if (ConfigRefused(config)) rt::Halt(rt::kExitBadConfig);
  LoadConfiguredTemplate(config);
  CheckLog(config);
  std::set<std::string> announced = ReadAnnouncedNames(kIndexFileName);
  AddPendingNames(&announced);
  PreviewResult preview =
      PreviewAnnouncement(config, announced, {&Nothing, &ConsoleLine, &KeptLine});
  bool lost = preview.walkLost;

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
  ShowMessages(preview, &NoteLine, &NoteLine);
  pending_file::PendingSet pending;
  bool anyPending = ReadPending(&pending) && pending.AnyPending();
  if (anyPending) {
    for (const std::string& line : PendingLines(pending, "; a run tries again")) {
      console::Note("korridan: " + line);
    }
  }
  pending_file::Close(&pending);
  // The host is checked whether or not this run would post: the first run
  // that has something to post must find it.
  bool reachable = config.subCount == 0 || HostHoldsEverySubboard(config);
  rt::Halt(!reachable || anyPending ? rt::kExitUnreached : lost ? rt::kExitListingFailed : 0);
}
