// What a run would announce, with nothing written: the program's -n and
// the inspection tool's preview share this walk.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/announcement_text.h"
#include "app/config.h"
#include "app/announce.h"
#include "app/tic_entry.h"

// Where a walk without writing sends its lines.
struct PreviewSinks {
  LineSink announce;  // the announcement file's lines
  LineSink console;   // the console's
  LineSink kept;      // the console's lines that stay under -q
};

// What a walk without writing found.
struct PreviewResult {
  RunTotals totals;
  // A listing failed part-way: TIC files may have been missed.
  bool walkLost = false;
  Wording wording;
  std::vector<AnnouncedEntry> entries;
  // Per SUB line, what a run would post there; empty when a run would post
  // nothing (no file counted, or no SUB line).
  std::vector<SubboardMessages> plans;
};

// The heading, every TIC of `config`'s tree and the totals, as a run
// would give them, against the names in `announced` (as the index holds
// them); the names the walk announces join it.
PreviewResult PreviewAnnouncement(const AnnouncerConfig& config,
                                  std::set<std::string>& announced, const PreviewSinks& out);

// Whether the messages of `plan` are the whole announcement in one message:
// what every subboard gets without AREAS in a run of at most 400 lines.
bool IsWholeAnnouncement(const SubboardMessages& plan, const PreviewResult& preview);

// The names of the index at `path` for a walk without writing: nothing
// when it is missing. A damaged index, or one that a run could not open,
// ends the run as it ends a real one.
std::set<std::string> ReadAnnouncedNames(const std::string& path);
// Adds the names of pending announcements that the index has yet to get:
// a run would not announce them again.
void AddPendingNames(std::set<std::string>* announced);

// What each subboard of `preview` would be sent: a subboard that gets the
// announcement whole says so in one `heading` line; any other shows each
// message's heading and its lines through `text`.
void ShowMessages(const PreviewResult& preview, LineSink heading, LineSink text);

// -n: the console of a run, from the same configuration, index and TIC
// tree, with nothing written (no index, no announcement file, no host
// file, no log line, no lock: every file is opened for reading). Standard
// error names the subboards a run would post to and shows their messages;
// then the host is checked: every SUB line's subboard is in SUBBOARD.SL2 and
// its base opens. Ends as a run does: 78 for a refused configuration or
// template, 69 when a subboard would be missed, 74 for a listing that
// failed part-way, run-time errors as a run's; otherwise 0.
int RunDryRun();
