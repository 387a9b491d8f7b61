// One judged TIC into the lines of the announcement and the console.
#pragma once

#include <string>

#include "app/announcement_text.h"
#include "app/config.h"
#include "app/outbound_dirs.h"
#include "app/tic_entry.h"
#include "platform/dos.h"

// Where an entry goes and what it is checked against. The run writes the
// announcement file and the console and keeps the index; a preview prints
// the announcement and remembers names without writing anything.
class TicSinks {
 public:
  virtual void Announce(const std::string& line) = 0;
  virtual void Console(const std::string& line) = 0;
  virtual bool IsAnnounced(const std::string& key) = 0;
  // False when the key was present already.
  virtual bool Record(const std::string& key, const std::string& payload) = 0;
  // The console lines that stay under -q: a file not found or refused,
  // and the file and length of one that could not be sized.
  virtual void Kept(const std::string& line) { Console(line); }
  // Each entry once its lines are out (the run's log).
  virtual void Judged(const TicEntry&) {}

  // The wording of the announcement's lines; null: the default.
  const Wording* wording = nullptr;

 protected:
  ~TicSinks() = default;
};

// The lines of a judged entry; an entry announced is recorded, and counted
// in `totals` when it was sized.
void EmitTic(const TicEntry& entry, TicSinks& out, RunTotals& totals);

// One TIC of the walk: its "Processing" line before it is read, then its
// evaluation and its lines. `outbound` is the walk's, so that each outbound
// directory is listed once however many TICs search it.
void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const AnnouncerConfig& config, TicSinks& out, RunTotals& totals,
                    OutboundDirs& outbound);
// One TIC on its own, with listings of its own.
void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const AnnouncerConfig& config, TicSinks& out, RunTotals& totals);
