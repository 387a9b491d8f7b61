// The run driver: the program's main sequence.
#pragma once

#include <string>

#include "app/announcement_text.h"
#include "app/config.h"
#include "app/tic_entry.h"
#include "platform/dos.h"
#include "platform/version.h"

inline constexpr const char* kIndexFileName = "Korridan.DAT";
inline constexpr const char* kAnnouncementFileName = "korridan.$$$";
// The TIC walk sees every entry.
inline constexpr uint8_t kTicMask = dos::kAttrAll;

using LineSink = void (*)(const std::string& line);

// The dated heading and the closing lines, to the announcement and to the
// console.
void WriteAnnouncementHeading(const Wording& wording, LineSink announce, LineSink consoleLine);
// The console's totals line.
std::string TotalsLine(const RunTotals& totals);
// The totals line goes to `keptLine` (it stays on the console under -q)
// when a file was counted or a kept line was shown; else to `consoleLine`.
void WriteTotals(const RunTotals& totals, const Wording& wording, LineSink announce,
                 LineSink consoleLine, LineSink keptLine);

// The console's lines, and those of them kept under -q.
void ConsoleLine(const std::string& line);
void KeptLine(const std::string& line);

// The handler of the run's TIC walk: one entry against the run's
// configuration and index, into its announcement and totals.
void ProcessTic(const dos::DirEntry& entry, const std::string& directory);

// Starts the modules, runs the main sequence, answers the exit code.
int RunAnnouncer();
