/*
 * Takes a run's pending posts from the loaded file to their subboards and accounts for those that
 * stay behind. OpenPending fills a PendingRun, AddOwnAnnouncement may add this run's announcement,
 * DeliverAll posts, and FinishPending reports what is left or removes the file. All of them share
 * that PendingRun: its `why` table runs parallel to set.list, so it is sized anew after each load
 * or rewrite. Progress lives in the deliveries themselves and moves through journal records. An
 * exit step holds a pointer to the run, so a run that ends early still reports.
 */
#include "app/pending_run.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/areas.h"
#include "app/post.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_errors.h"
#include "platform/run_log.h"
#include "platform/runtime.h"
#include "util/strings.h"

using pending_file::Announcement;
using pending_file::Delivery;
using pending_file::Kind;

namespace {

// Above this many announcements pending for one subboard every run warns.
constexpr size_t kManyPending = 20;

std::string AnnouncementName(const Announcement& a) {
  return "announcement " + std::to_string(a.id) + " of " + DayText(a.day);
}

// `k` counts from 0: of three parts the first gives "part 1/3 ". The space at the end lets callers
// put the name straight in front of other text; a delivery of one part gives an empty string.
std::string PartName(const Delivery& d, uint16_t k) {
  if (d.parts == 1) return {};
  return "part " + std::to_string(k + 1) + "/" + std::to_string(d.parts) + " ";
}

// The SUB lines of a name are told apart only by their count. A delivery for occurrence 2 needs
// two such lines in the configuration; when one of the two is taken out, whichever it was,
// occurrence 1 still stands and occurrence 2 does not.
bool SubLineStands(const AnnouncerConfig& config, const Delivery& d) {
  uint16_t seen = 0;
  for (size_t i = 0; i < config.subCount; ++i) {
    if (SubKey(config.subNames[i]) == d.key) ++seen;
  }
  return seen >= d.occurrence;
}

// Handed as a bare pointer through SaveJournal to the three callbacks below. It lives on Deliver's
// stack for one DeliverPart call, and holds places in the list because the journal records are
// written by place.
struct JournalContext {
  PendingRun* run;
  size_t a, d;
  uint16_t part;
};

void Before(void* c, int32_t highest) {
  auto* j = static_cast<JournalContext*>(c);
  pending_file::Append(&j->run->set, Kind::kBefore, j->a, j->d, j->part, highest);
}
void After(void* c, int32_t number) {
  auto* j = static_cast<JournalContext*>(c);
  pending_file::Append(&j->run->set, Kind::kAfter, j->a, j->d, j->part, number);
}
void NotSaved(void* c) {
  auto* j = static_cast<JournalContext*>(c);
  pending_file::Append(&j->run->set, Kind::kNotSaved, j->a, j->d, j->part, 0);
}

// Why a delivery is not tried; the report names how to give each one up.
std::string SubLineGone() { return std::string("its SUB line is gone from ") + kConfigFileName; }

// Posts the parts of one delivery in order until none is left or one is refused. The loop has no
// counter of its own: `del.done` moves when After appends its record and Append applies it to this
// same delivery. set.list must not be resized meanwhile, since `del` and `why` are references.
void Deliver(PendingRun& run, const AnnouncerConfig& config, size_t a, size_t d) {
  const bool own = a == run.own;
  Delivery& del = run.set.list[a].deliveries[d];
  std::string& why = run.why[a][d];
  if (!own && !SubLineStands(config, del)) {
    why = SubLineGone();
    return;
  }
  // Set only once a try is certain. If a save ends the run, these two stay set, and the report
  // from the exit chain can tell which delivery it was.
  run.busyAnnouncement = a;
  run.busyDelivery = d;
  while (del.Pending()) {
    const Announcement& an = run.set.list[a];
    const uint16_t k = del.done;
    pending_file::Part part = pending_file::ReadPart(run.set, del, k);
    PartDelivery pd;
    pd.key = del.key;
    pd.from = an.from;
    pd.to = an.to;
    pd.part = &part;
    pd.partName = PartName(del, k);
    pd.console = own;
    // Read before DeliverPart runs, because the Before callback journals a new highest number for
    // this same delivery.
    pd.maySaved = del.uncertain;
    pd.committed = del.committed;
    // insert().second is true only the first time this run meets the subboard, so later parts and
    // other deliveries to it pass false.
    pd.explainMissing = run.tried.insert(del.key).second;
    JournalContext context{&run, a, d, k};
    SaveJournal journal{&context, &Before, &After, &NotSaved};
    PartOutcome out = DeliverPart(pd, journal);
    // Later parts wait too: `done` counts parts saved from the front, so a gap could not be
    // recorded.
    if (!out.saved) {
      why = out.why;
      break;
    }
    why.clear();
    if (!own) {
      std::string text = pd.partName + AnnouncementName(an) +
                         (out.found ? " was found posted" : " posted") + " to subboard " +
                         del.key + " as message " + std::to_string(out.number);
      if (console::Quiet()) {
        run_log::Line('+', Cp437ToUtf8(text));
      } else {
        SysopLine('+', text);
      }
    } else if (out.found) {
      SysopLine('+', pd.partName + "found posted to subboard " + del.key + " as message " +
                         std::to_string(out.number));
    }
  }
  // The largest size_t is no place in the list, so Gather matches no delivery as busy.
  run.busyAnnouncement = static_cast<size_t>(-1);
}

// Per subboard still pending, in the order first met: the announcements,
// the parts and why.
struct SubboardPending {
  std::vector<uint32_t> ids;
  size_t parts = 0;
  std::string why;
  std::vector<std::string> drops;  // ids of the deliveries whose SUB line is gone
};

// Groups the pending deliveries by subboard; a vector searched in line keeps the order first met,
// which a map would lose. Without `why` it only counts, and reasons and drops stay empty.
std::vector<std::pair<std::string, SubboardPending>> Gather(
    const pending_file::PendingSet& set, const std::vector<std::vector<std::string>>* why,
    const PendingRun* run) {
  std::vector<std::pair<std::string, SubboardPending>> out;
  for (size_t a = 0; a < set.list.size(); ++a) {
    const Announcement& an = set.list[a];
    for (size_t d = 0; d < an.deliveries.size(); ++d) {
      const Delivery& del = an.deliveries[d];
      if (!del.Pending()) continue;
      auto it = std::find_if(out.begin(), out.end(),
                             [&](const auto& e) { return e.first == del.key; });
      if (it == out.end()) {
        out.emplace_back(del.key, SubboardPending{});
        it = out.end() - 1;
      }
      SubboardPending& sp = it->second;
      // Announcements are walked in order, so comparing with the last id is enough to list one
      // once, even when it has two deliveries to this subboard.
      if (sp.ids.empty() || sp.ids.back() != an.id) sp.ids.push_back(an.id);
      sp.parts += del.parts - del.done;
      if (why == nullptr) continue;
      // The text of SubLineGone doubles as the mark of this case, so Deliver must store exactly
      // that string. The size checks matter if the run ends after the list has changed but before
      // SizeWhy has run.
      if (a < why->size() && d < (*why)[a].size() && (*why)[a][d] == SubLineGone()) {
        sp.drops.push_back(DeliveryId(an, del));
      }
      // The first reason found speaks for the whole subboard; deliveries with none leave the place
      // open for a later one.
      if (!sp.why.empty()) continue;
      if (run != nullptr && run->busyAnnouncement == a && run->busyDelivery == d) {
        sp.why = "its save stopped the run";
      } else if (a < why->size() && d < (*why)[a].size()) {
        sp.why = (*why)[a][d];
      }
    }
  }
  for (auto& [key, sp] : out) {
    if (sp.why.empty()) sp.why = why != nullptr ? "the run stopped before it was tried" : "";
  }
  return out;
}

// For example "subboard FILES still lacks 3 messages of announcements 4, 7".
std::string PendingLine(const std::string& key, const SubboardPending& sp) {
  std::string ids;
  for (size_t i = 0; i < sp.ids.size(); ++i) ids += (i ? ", " : "") + std::to_string(sp.ids[i]);
  return "subboard " + key + " still lacks " + std::to_string(sp.parts) +
         (sp.parts == 1 ? " message" : " messages") +
         (sp.ids.size() == 1 ? " of announcement " : " of announcements ") + ids;
}

void Report(PendingRun& run) {
  for (const auto& [key, sp] : Gather(run.set, &run.why, &run)) {
    if (sp.drops.empty()) {
      SysopLine('!', PendingLine(key, sp) + " (" + sp.why + "); the next run tries again");
      continue;
    }
    // Not tried while the line is gone: each delivery's own way out.
    std::string hints;
    for (size_t i = 0; i < sp.drops.size(); ++i) {
      hints += std::string(i ? ", " : "") + "`korridan-inspect pending drop " + sp.drops[i] + "`";
    }
    SysopLine('!', PendingLine(key, sp) + " (" + sp.why +
                       "); not tried until the SUB line is back; " + hints +
                       (sp.drops.size() == 1 ? " gives it up" : " give them up"));
  }
}

void ReportAtExit(void* run) { Report(*static_cast<PendingRun*>(run)); }

// Both OpenPending and AddOwnAnnouncement may call this; the check keeps the report from being
// given twice. `run` must stay at its address until FinishPending takes the step out.
void WatchAtExit(PendingRun& run) {
  if (!rt::InExitChain(&ReportAtExit, &run)) rt::AddExitStep(&ReportAtExit, &run);
}

// Must follow every change of set.list, because Deliver indexes `why` unchecked. It also wipes all
// reasons gathered so far.
void SizeWhy(PendingRun& run) {
  run.why.resize(run.set.list.size());
  for (size_t a = 0; a < run.set.list.size(); ++a) {
    run.why[a].assign(run.set.list[a].deliveries.size(), std::string());
  }
}

}  // namespace

// 20240517 gives 2024, 5 and 17, thus "2024-05-17". The remainders bound each number, so even a
// senseless day fits the buffer.
std::string DayText(uint32_t day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", day / 10000 % 10000, day / 100 % 100,
                day % 100);
  return buf;
}

// The second SUB line of a name gives "3:FILES#2"; the first has no suffix.
std::string DeliveryId(const Announcement& a, const Delivery& d) {
  std::string id = std::to_string(a.id) + ":" + d.key;
  // Appended, not "#" + std::to_string(...): MinGW g++ 12 at -O3 takes
  // that insert for an overlapping copy (-Wrestrict).
  if (d.occurrence > 1) {
    id += '#';
    id += std::to_string(d.occurrence);
  }
  return id;
}

void SysopLine(char mark, const std::string& text) {
  console::NoteLogged("korridan: " + text);
  run_log::Line(mark, Cp437ToUtf8(text));
}

[[noreturn]] void StopDamaged(const std::string& why) {
  console::Note(std::string("korridan: ") + pending_file::kFileName + " is damaged (" + why +
                ") and was left as it is; `korridan-inspect pending` shows what it holds "
                "and `korridan-inspect repair` rebuilds it");
  rt::RunError(dos::kReadPastEnd);
}

bool ReadPending(pending_file::PendingSet* set) {
  std::string why;
  int code = 0;
  switch (pending_file::Load(pending_file::kFileName, false, set, &why, &code)) {
    case pending_file::LoadResult::kMissing:
      return false;
    case pending_file::LoadResult::kLoaded:
      return true;
    case pending_file::LoadResult::kFailed:
      rt::IoCheck(code, pending_file::kFileName);
      return false;
    case pending_file::LoadResult::kDamaged:
      break;
  }
  StopDamaged(why);
}

void OpenPending(PendingRun& run) {
  run = PendingRun{};
  // Finding no aside file is the usual case and no error.
  int e = dos::Remove(pending_file::kAsideName);
  if (e != dos::kFileNotFound) rt::IoCheck(e, pending_file::kAsideName);
  std::string why;
  int code = 0;
  switch (pending_file::Load(pending_file::kFileName, true, &run.set, &why, &code)) {
    case pending_file::LoadResult::kMissing:
    case pending_file::LoadResult::kLoaded:
      break;
    case pending_file::LoadResult::kFailed:
      rt::IoCheck(code, pending_file::kFileName);
      break;
    case pending_file::LoadResult::kDamaged:
      StopDamaged(why);
  }
  SizeWhy(run);
  if (run.set.AnyPending()) WatchAtExit(run);
  std::map<std::string, size_t> perSubboard;
  for (const Announcement& a : run.set.list) {
    // Two deliveries of one announcement to the same subboard count once, as the warning is about
    // announcements. It starts at 21.
    std::map<std::string, bool> counted;
    for (const Delivery& d : a.deliveries) {
      if (d.Pending() && !counted[d.key]) {
        counted[d.key] = true;
        ++perSubboard[d.key];
      }
    }
  }
  for (const auto& [key, n] : perSubboard) {
    if (n > kManyPending) {
      SysopLine('!', "subboard " + key + " has " + std::to_string(n) +
                         " announcements pending; `korridan-inspect pending` lists them");
    }
  }
}

std::vector<std::string> NamesNotKept(const PendingRun& run) {
  std::vector<std::string> names;
  for (const Announcement& a : run.set.list) {
    if (a.indexKept) continue;
    names.insert(names.end(), a.names.begin(), a.names.end());
  }
  return names;
}

// Append also applies the record to `set`, so a second call writes nothing.
void MarkNamesKept(PendingRun& run) {
  for (size_t a = 0; a < run.set.list.size(); ++a) {
    if (!run.set.list[a].indexKept) pending_file::Append(&run.set, Kind::kIndexKept, a, 0, 0, 0);
  }
}

void AddOwnAnnouncement(PendingRun& run, const pending_file::NewAnnouncement& added,
                        pending_file::PartSource source, const void* context) {
  pending_file::Rewrite(pending_file::kFileName, pending_file::kAsideName, &run.set, &added,
                        source, context);
  // Rewrite puts the new announcement after the pending ones, so it is the last. Finished
  // deliveries are not carried over, so places noted before this call no longer hold.
  run.own = run.set.list.size() - 1;
  SizeWhy(run);
  WatchAtExit(run);
}

// Before AddOwnAnnouncement `own` matches no place, and every announcement counts as earlier.
bool HasEarlier(const PendingRun& run) {
  for (size_t a = 0; a < run.set.list.size(); ++a) {
    if (a != run.own && run.set.list[a].Pending()) return true;
  }
  return false;
}

void DeliverAll(PendingRun& run, const AnnouncerConfig& config) {
  // Which deliveries stopped a run is as the file was found: a save that
  // stops this run does not move anything ahead of it.
  std::vector<std::pair<size_t, size_t>> first, last;
  for (size_t a = 0; a < run.set.list.size(); ++a) {
    if (a == run.own) continue;
    const Announcement& an = run.set.list[a];
    for (size_t d = 0; d < an.deliveries.size(); ++d) {
      const Delivery& del = an.deliveries[d];
      if (!del.Pending()) continue;
      (del.stopped || del.uncertain ? last : first).emplace_back(a, d);
    }
  }
  for (auto [a, d] : first) Deliver(run, config, a, d);
  // Without an own announcement `own` is the largest size_t and this is skipped.
  if (run.own < run.set.list.size()) {
    for (size_t d = 0; d < run.set.list[run.own].deliveries.size(); ++d) {
      Deliver(run, config, run.own, d);
    }
  }
  // Tried last, so that if one stops the run again, the others have already had their turn.
  for (auto [a, d] : last) {
    Delivery& del = run.set.list[a].deliveries[d];
    del.stopped = true;  // carried by its journal records from now on
    Deliver(run, config, a, d);
  }
}

// Finished deliveries get the text too, which does no harm: Gather passes over them.
void NothingTried(PendingRun& run, const std::string& why) {
  for (auto& w : run.why) {
    for (std::string& s : w) s = why;
  }
}

bool FinishPending(PendingRun& run) {
  // Taken out first, or the exit chain would repeat the report made below.
  rt::RemoveExitStep(&ReportAtExit, &run);
  if (run.set.file == dos::kNoHandle) return false;
  if (run.set.AnyPending()) {
    Report(run);
    return true;
  }
  // Closed before the removal, since Windows as a rule refuses to delete a file that is still
  // open.
  pending_file::Close(&run.set);
  // A file that could not go is found delivered by the next run, which
  // removes it then.
  int e = dos::Remove(pending_file::kFileName);
  if (e != dos::kOk) {
    SysopLine('!', std::string(pending_file::kFileName) + " holds nothing pending but could not "
                   "be removed: " + dos::ErrorPhrase(e));
  }
  return false;
}

std::vector<std::string> PendingLines(const pending_file::PendingSet& set,
                                      const std::string& tail) {
  std::vector<std::string> lines;
  for (const auto& [key, sp] : Gather(set, nullptr, nullptr)) {
    lines.push_back(PendingLine(key, sp) + tail);
  }
  return lines;
}
