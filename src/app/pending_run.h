// A run's pending deliveries: what earlier runs left to post, and this
// run's own announcement, kept in Korridan.PND until every subboard meant
// for each part has it.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/pending_file.h"

struct PendingRun {
  pending_file::PendingSet set;
  // Per announcement and delivery: why it is still pending, said by this run.
  std::vector<std::vector<std::string>> why;
  size_t own = static_cast<size_t>(-1);  // this run's announcement in set.list
  // The delivery whose save is under way, for a report from the exit chain.
  size_t busyAnnouncement = static_cast<size_t>(-1);
  size_t busyDelivery = 0;
  // The subboards this run has tried, so that each is explained once.
  std::set<std::string> tried;
};

// One line for the sysop on standard error ("korridan: " in front) and in
// the log.
void SysopLine(char mark, const std::string& text);

// Under the run lock, before the walk: removes an aside file that a write
// cut short left and loads the file. A damaged one, or one of another
// version, stops the run with run-time error 100 after one standard-error
// line.
void OpenPending(PendingRun& run);

// The names of pending announcements that are not in the index yet (a run
// cut short after writing the file, before the index).
std::vector<std::string> NamesNotKept(const PendingRun& run);
// The index holds every name of every announcement, committed.
void MarkNamesKept(PendingRun& run);

// Writes this run's announcement into the file beside what is pending.
void AddOwnAnnouncement(PendingRun& run, const pending_file::NewAnnouncement& added,
                        pending_file::PartSource source, const void* context);

bool HasEarlier(const PendingRun& run);

// The deliveries of one opening of the host files, in their order: those
// of earlier runs that never stopped a run, this run's own (with the
// console lines of a posting), then those whose save stopped a run.
void DeliverAll(PendingRun& run, const AnnouncerConfig& config);
// The host files did not open: nothing could be tried.
void NothingTried(PendingRun& run, const std::string& why);

// The end of a normal run: a line per subboard still pending, the file
// removed when nothing is. True when something stays pending.
bool FinishPending(PendingRun& run);

// The file read only, for a look that changes nothing: damaged, it stops
// as a run stops. False when there is none.
bool ReadPending(pending_file::PendingSet* set);

// The id a sysop gives to `korridan-inspect pending drop`: the
// announcement and the subboard, "3:FILES".
std::string DeliveryId(const pending_file::Announcement& a, const pending_file::Delivery& d);
std::string DayText(uint32_t day);

// What the preview and `-n` tell of a loaded file: one line per subboard
// with something pending.
std::vector<std::string> PendingLines(const pending_file::PendingSet& set,
                                      const std::string& tail);
