// The announcement of a run, from its wording to its planned messages: the
// dated heading, every TIC of the tree, the totals, and per SUB line the
// messages that carry its share. A run and a dry run both make it here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/announcement_text.h"
#include "app/config.h"
#include "app/outbound_dirs.h"
#include "app/tic_emit.h"
#include "app/tic_entry.h"
#include "platform/dos.h"

// The TIC walk sees every entry.
inline constexpr uint8_t kTicMask = dos::kAttrAll;

using LineSink = void (*)(const std::string& line);

// The console's lines, and those of them kept under -q.
void ConsoleLine(const std::string& line);
void KeptLine(const std::string& line);

// The console's totals line.
std::string TotalsLine(const RunTotals& totals);

// Where the announcement goes: each entry's lines as TicSinks takes them,
// the heading and totals through the same announcement and console lines.
class AnnouncementSinks : public TicSinks {
 public:
  // The announcement file is complete: after its totals, before the plan.
  virtual void Closed() = 0;
  // The texts of the announced entries, in the walk's order; asked for
  // only when messages are planned.
  virtual const std::vector<AnnouncedEntry>& EntryTexts() = 0;

 protected:
  ~AnnouncementSinks() = default;
};

struct Announcement {
  RunTotals totals;
  // A listing failed part-way: TIC files may have been missed.
  bool walkLost = false;
  // Per SUB line, what a run posts there; empty when no file was counted
  // or there is no SUB line.
  std::vector<SubboardMessages> plans;
};

// The heading in `wording`, every TIC of `config`'s tree against the
// outbound directories as `outbound` lists them, the totals, and the
// messages planned from the entries, into `made` as they come (an end of
// the run part-way finds the totals so far there).
void Announce(const AnnouncerConfig& config, const Wording& wording, AnnouncementSinks& out,
              OutboundDirs& outbound, Announcement& made);
