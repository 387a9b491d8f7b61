// The lines of an announcement, from its entries and totals: the default
// wording or the sysop's template. One renderer makes korridan.$$$ and each
// subboard's messages, so that they cannot drift apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/template.h"
#include "app/tic_entry.h"

// The day of the run, read once, so that every message of a run shows the
// date its announcement file shows.
struct AnnouncementDate {
  int16_t weekday = 0;  // 0 = Sunday
  int16_t month = 1;
  int16_t day = 1;
  int16_t year = 0;
};

struct Wording {
  std::shared_ptr<const AnnouncementTemplate> custom;  // null: the default
  AnnouncementDate date;
  std::string extraText;
};

// The run's wording, with today's date.
Wording MakeWording(const AnnouncerConfig& config);

// The dated heading, through the empty line that follows it.
std::vector<std::string> HeadingLines(const Wording& wording);
// The lines of one entry, through its empty line. `wording` null: the
// default wording.
std::vector<std::string> EntryLines(const Wording* wording, const AnnouncedEntry& entry);
// The totals, EXTRA and signature lines.
std::vector<std::string> ClosingLines(const Wording& wording, const RunTotals& totals);

// One message of a subboard's announcement.
struct MessagePart {
  std::string subject;
  std::vector<std::string> lines;  // at most MaxTextLines, each at most 76
};

// Cuts an announcement into messages of at most 400 lines: each starts with
// the heading, is cut between entries, and the last one ends with the
// closing lines. One message when it all fits, with the subject of old;
// otherwise the subject of part k of n ends in " (k/n)". Each line is cut
// to 76 characters.
std::vector<MessagePart> MessageParts(const std::vector<std::string>& heading,
                                      const std::vector<std::vector<std::string>>& entries,
                                      const std::vector<std::string>& closing,
                                      uint16_t announcedCount);

// What one SUB line of the configuration gets from a run.
struct SubboardMessages {
  std::string key;              // the SUB name keyed
  std::vector<size_t> entries;  // the run's entries its AREAS let through
  RunTotals totals;             // of those entries
  // None when no entry it gets was counted: then it is not posted to.
  std::vector<MessagePart> parts;
};

// Per SUB line of `config`, in order, its share of the run's `entries` and
// the messages that carry it.
std::vector<SubboardMessages> PlanMessages(const AnnouncerConfig& config, const Wording& wording,
                                           const std::vector<AnnouncedEntry>& entries);
