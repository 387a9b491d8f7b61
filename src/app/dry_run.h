// What a run would announce, with nothing written: the program's -n and
// the inspection tool's preview share this walk.
#pragma once

#include <set>
#include <string>

#include "app/config.h"
#include "app/run.h"
#include "app/tic_entry.h"

// Where a walk without writing sends its lines.
struct PreviewSinks {
  LineSink announce;  // the announcement file's lines
  LineSink console;   // the console's
  LineSink kept;      // the console's lines that stay under -q
};

// The heading, every TIC of `config`'s tree and the totals, as a run
// would give them, against the names in `announced` (as the index holds
// them); the names the walk announces join it. Answers the totals.
RunTotals PreviewAnnouncement(const AnnouncerConfig& config, std::set<std::string>& announced,
                              const PreviewSinks& out);

// The names of the index at `path` for a walk without writing: nothing
// when it is missing. A damaged index, or one that a run could not open,
// ends the run as it ends a real one.
std::set<std::string> ReadAnnouncedNames(const std::string& path);

// -n: the console of a run, from the same configuration, index and TIC
// tree, with nothing written (no index, no announcement file, no host
// file, no log line). Standard error names the subboards a run would post
// to. Ends as a run does for a missing configuration and for run-time
// errors; otherwise answers 0.
int RunDryRun();
