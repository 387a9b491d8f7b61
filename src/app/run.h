// The run driver: the program's main sequence.
#pragma once

#include <cstdint>
#include <string>

#include "index/hatch_index.h"
#include "platform/text_file.h"

inline constexpr const char* kIndexFileName = "Korridan.DAT";
inline constexpr const char* kAnnouncementFileName = "korridan.$$$";
inline constexpr const char* kVersionText = "1.03";

// Run-wide state, owned by the driver and updated by the TIC processing.
extern uint16_t AnnouncedCount;
// 64-bit: a total of large files must not wrap.
extern int64_t AnnouncedBytes;
extern dos::TextWriter Announcement;
extern HatchIndex Index;

// Writes one line of the announcement file; an I/O error ends the run.
void AnnounceLine(const std::string& text);

using LineSink = void (*)(const std::string& line);

// The dated header and the closing lines, to the announcement and to the
// console.
void WriteHeader(LineSink announce, LineSink consoleLine);
void WriteTotals(LineSink announce, LineSink consoleLine);

// Starts the modules, runs the main sequence, answers the exit code.
int RunAnnouncer();
