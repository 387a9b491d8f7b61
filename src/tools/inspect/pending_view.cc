// pending: what Korridan.PND holds still to post; pending drop ID: give one
// delivery up; and the pending file's part of repair.
#include <cstdio>
#include <string>
#include <utility>

#include "app/pending_file.h"
#include "app/pending_run.h"
#include "index/index_format.h"
#include "index/index_lock.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "share/multitasker.h"
#include "tools/inspect/commands.h"
#include "util/strings.h"

namespace {

using pending_file::Announcement;
using pending_file::Delivery;

// Joins the delivery's file names with ", ". The numbers in d.files index a.names, so d has to
// come from that same announcement: files 0 and 2 over the names A, B, C give "A, C". An empty
// list gives "no file".
std::string FilesOf(const Announcement& a, const Delivery& d) {
  std::string files;
  for (uint16_t f : d.files) files += (files.empty() ? "" : ", ") + a.names[f];
  return files.empty() ? std::string("no file") : files;
}

// The run lock, so that no run posts while a sysop changes the file. A
// missing index has no lock to take: no run has begun there.
class RunLock {
 public:
  explicit RunLock(std::string index) : index_(std::move(index)) {}
  // True means the caller may go on, which includes the case of an index that does not exist. On
  // false the reason has already been printed for a busy or failed open, so callers just return
  // their failure code.
  bool Take() {
    int code = 0;
    switch (index_file::OpenIndexLocked(index_, false, &ReleaseTimeSlice, &h_, &code)) {
      case index_file::OpenLocked::kOpened:
        return true;
      case index_file::OpenLocked::kBusy:
        InspectError("a run holds " + index_ + "; try again when it is done");
        return false;
      case index_file::OpenLocked::kFailed:
        if (code == dos::kFileNotFound) return true;
        InspectError(index_ + ": " + dos::ErrorPhrase(code));
        return false;
    }
    // Reached when the result matches none of the cases above; the caller is then told not to go
    // on.
    return false;
  }
  // The destructor ends the lock, so a caller holds it through each of its returns, up to the end
  // of the scope that declared the RunLock.
  ~RunLock() {
    if (h_ != dos::kNoHandle) index_file::CloseIndexLocked(h_);
  }

 private:
  std::string index_;
  // Starts as kNoHandle, so destroying an object whose Take was not called closes nothing.
  dos::Handle h_ = dos::kNoHandle;
};

// A name beside the index: the pending file belongs to the run that keeps
// that index, wherever --bbs moved the tool.
std::string BesideIndex(const std::string& indexPath, const char* name) {
  // Both separators count, so host and DOS paths work alike: "C:\BBS\X.DAT" keeps "C:\BBS\" and
  // the name is put after it. Without a separator the bare name is returned, relative to the
  // current directory.
  size_t slash = indexPath.find_last_of("/\\");
  if (slash == std::string::npos) return name;
  return indexPath.substr(0, slash + 1) + name;
}

// Shows the pending deliveries without taking the run lock, and adds nothing to the file. The
// return value tells the cases apart: kInspectPending when at least one delivery was listed,
// kInspectOk when there was none, kInspectFault when the file could not be read.
int List() {
  pending_file::PendingSet set;
  std::string why;
  int code = 0;
  switch (pending_file::Load(pending_file::kFileName, false, &set, &why, &code)) {
    case pending_file::LoadResult::kMissing:
      std::printf("%s: nothing pending\n", pending_file::kFileName);
      return kInspectOk;
    case pending_file::LoadResult::kFailed:
      InspectError(std::string(pending_file::kFileName) + ": " + dos::ErrorPhrase(code));
      return kInspectFault;
    case pending_file::LoadResult::kDamaged: {
      // What a repair would keep.
      InspectError(std::string(pending_file::kFileName) + " is damaged (" + why +
                   "); `korridan-inspect repair` keeps what is listed here");
      // Damage does not end the listing: the salvaged set takes the place of the loaded one, and
      // the loop below prints it like that of a sound file.
      pending_file::Salvage s = pending_file::SalvageFile(pending_file::kFileName);
      set = std::move(s.set);
      for (const std::string& l : s.lost) std::printf("lost: %s\n", l.c_str());
      break;
    }
    case pending_file::LoadResult::kLoaded:
      break;
  }
  bool any = false;
  for (const Announcement& a : set.list) {
    for (const Delivery& d : a.deliveries) {
      // A set can still hold deliveries that are no longer pending; they are neither printed nor
      // counted for the return value.
      if (!d.Pending()) continue;
      any = true;
      // What is left is parts minus done: with 3 parts and 1 done the line says "2 of 3 messages
      // to post".
      std::printf("%-14s %s  %d of %d messages to post%s; %s\n", DeliveryId(a, d).c_str(),
                  DayText(a.day).c_str(), d.parts - d.done, d.parts,
                  d.uncertain ? " (the next may be posted already: it is looked for first)" : "",
                  FilesOf(a, d).c_str());
    }
  }
  pending_file::Close(&set);
  if (!any) std::printf("%s: nothing pending\n", pending_file::kFileName);
  return any ? kInspectPending : kInspectOk;
}

// Takes the lock before loading, so that the set read here still matches the file when the drop is
// appended. A damaged file is refused, since records are added to a sound one only.
int Drop(const std::string& id) {
  RunLock lock(kIndexFileName);
  if (!lock.Take()) return kInspectFault;
  pending_file::PendingSet set;
  std::string why;
  int code = 0;
  switch (pending_file::Load(pending_file::kFileName, true, &set, &why, &code)) {
    case pending_file::LoadResult::kMissing:
      InspectError(std::string(pending_file::kFileName) + ": nothing pending");
      return kInspectFault;
    case pending_file::LoadResult::kFailed:
      InspectError(std::string(pending_file::kFileName) + ": " + dos::ErrorPhrase(code));
      return kInspectFault;
    case pending_file::LoadResult::kDamaged:
      InspectError(std::string(pending_file::kFileName) + " is damaged (" + why +
                   "); `korridan-inspect repair` rebuilds it first");
      return kInspectFault;
    case pending_file::LoadResult::kLoaded:
      break;
  }
  // The id is compared in capitals, so it may be typed in either case: "ab12" looks for "AB12".
  const std::string wanted = UpperCase(id);
  bool found = false;
  // Walks by position because Append is told which delivery is meant by its two indexes. The loop
  // does not stop at a match: each pending delivery with this id is given up.
  for (size_t a = 0; a < set.list.size(); ++a) {
    for (size_t d = 0; d < set.list[a].deliveries.size(); ++d) {
      const Delivery& del = set.list[a].deliveries[d];
      if (!del.Pending() || DeliveryId(set.list[a], del) != wanted) continue;
      found = true;
      std::printf("%s: gave up %s; %s will not get %s\n", pending_file::kFileName,
                  wanted.c_str(), del.key.c_str(), FilesOf(set.list[a], del).c_str());
      pending_file::Append(&set, pending_file::Kind::kDropped, a, d, 0, 0);
    }
  }
  // Asked while the set is still open; the answer is used after Close, to decide whether the file
  // can go.
  const bool left = set.AnyPending();
  pending_file::Close(&set);
  if (!found) {
    InspectError(std::string(pending_file::kFileName) + ": nothing pending is called " + wanted +
                 "; `korridan-inspect pending` lists the ids");
    return kInspectFault;
  }
  // An unknown id has returned by now, so a mistyped one leaves the file in place. The lock lasts
  // until the function returns and so covers the removal too.
  if (!left) dos::Remove(pending_file::kFileName);
  return kInspectOk;
}

}  // namespace

// words[0] is the command itself: "pending" alone has one word, "pending drop AB12" has three with
// the id at index 2. Other forms, such as "pending drop" without an id, are usage errors.
int CmdPending(const InspectArgs& args) {
  if (args.words.size() == 1) return List();
  if (args.words.size() == 3 && args.words[1] == "drop") return Drop(args.words[2]);
  InspectError("pending takes no argument, or drop ID");
  return kInspectUsage;
}

// Returns 1 when the file could not be read, locked or removed, and 0 otherwise, also when it is
// missing. The first load runs without the lock; a damaged file is read again by SalvageFile after
// Take, and the rebuild uses that second reading.
size_t RepairPendingFile(const std::string& indexPath) {
  const std::string path = BesideIndex(indexPath, pending_file::kFileName);
  const char* name = path.c_str();
  pending_file::PendingSet set;
  std::string why;
  int code = 0;
  pending_file::LoadResult r = pending_file::Load(path, false, &set, &why, &code);
  // Just the result, why and code are used from this load, so the set is closed before the file
  // may be removed or rewritten below.
  pending_file::Close(&set);
  if (r == pending_file::LoadResult::kMissing) return 0;
  if (r == pending_file::LoadResult::kLoaded) {
    std::printf("%s: sound, nothing changed\n", name);
    return 0;
  }
  if (r == pending_file::LoadResult::kFailed) {
    InspectError(path + ": " + dos::ErrorPhrase(code));
    return 1;
  }
  RunLock lock(indexPath);
  if (!lock.Take()) return 1;
  std::printf("%s: damaged (%s)\n", name, why.c_str());
  pending_file::Salvage s = pending_file::SalvageFile(path);
  for (const std::string& l : s.lost) std::printf("%s: lost: %s\n", name, l.c_str());
  // With nothing left to post, an empty rebuilt file would serve no purpose, so the file is
  // removed instead, after its set is closed.
  if (!s.set.AnyPending()) {
    pending_file::Close(&s.set);
    int e = dos::Remove(path);
    if (e != dos::kOk) {
      InspectError(std::string("cannot remove ") + name + ": " +
                   dos::ErrorPhrase(e));
      return 1;
    }
    std::printf("%s: removed, nothing in it could be kept\n", name);
    return 0;
  }
  // A run-time error here ends the tool with the file as it was.
  pending_file::Rewrite(path, BesideIndex(indexPath, pending_file::kAsideName), &s.set, nullptr,
                        nullptr, nullptr);
  // Counts announcements, not deliveries: one with two deliveries still to post adds 1.
  size_t kept = 0;
  for (const Announcement& a : s.set.list) kept += a.Pending() ? 1 : 0;
  pending_file::Close(&s.set);
  std::printf("%s: rebuilt with %zu announcements; the next run looks for each message in its "
              "subboard before it posts it\n",
              name, kept);
  return 0;
}
