// The announcer's own configuration, KORRIDAN.CFG in the current directory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/areas.h"
#include "platform/run_log.h"

struct AnnouncementTemplate;

// A line "DRIVE C: <host directory>": DOS drive C: is that directory.
struct DriveLine {
  char letter = 0;  // as written, A..Z or a..z
  std::string hostDir;
  size_t line = 0;  // of KORRIDAN.CFG, 0 when not from it
};

struct AnnouncerConfig {
  uint8_t outboundCount = 0;
  std::array<std::string, 50> outboundDirs;  // slot 1 is outboundDirs[0]
  std::string ticDir;
  std::string netName;
  std::string posterName;
  std::string extraText;
  uint8_t subCount = 0;
  std::array<std::string, 10> subNames;  // each at most 8 characters
  // In the order of the file; a later line for a drive replaces the
  // earlier one in its place, so there are at most 26.
  std::vector<DriveLine> drives;
  // "CHARSET UTF-8": the TICs' Area and Desc values arrive in UTF-8 and are
  // taken into code page 437, the BBS's. Otherwise their bytes are kept.
  bool ticUtf8 = false;
  // LOG: the run's log file; empty for none.
  std::string logPath;
  // AREAS lines, one rule per subboard named: which areas it is told of.
  std::vector<AreaRule> areas;
  // TEMPLATE: the sysop's wording; empty for the default. The template
  // itself is loaded once the drives are mapped (LoadConfiguredTemplate).
  std::string templatePath;
  std::shared_ptr<const AnnouncementTemplate> wording;
  // LOGLEVEL: how much of the run the log keeps.
  run_log::Level logLevel = run_log::Level::kNormal;

  // The line being read, for the sysop's notes; 0 outside a file.
  size_t lineNumber = 0;
  std::string lineText;
  // Lines of the file that refuse it, each named on standard error.
  size_t refused = 0;
  // Where the directories came from, to be checked once the drives are
  // mapped: the TIC line, and one per OUTBOUND slot.
  struct Source {
    size_t number = 0;
    std::string text;
  };
  Source ticSource;
  std::vector<Source> outboundSources;
};

inline constexpr const char* kConfigFileName = "KORRIDAN.CFG";

// Reads KORRIDAN.CFG; when the file is missing it says so and ends the run
// with rt::kExitNoConfig. An I/O error ends the run. Each line that refuses
// the file is named on standard error and counted in `refused`; the run
// ends on them in RefuseBrokenConfig, once the drives are mapped.
AnnouncerConfig ReadAnnouncerConfig();

// Applies one line of the file (line `number`, 0 when not from a file). A
// DRIVE line is only taken into `drives`. A line that cannot be taken is
// named on standard error and counted in `refused`.
void ApplyConfigLine(AnnouncerConfig& config, const std::string& line, size_t number = 0);

// Counts a TIC or OUTBOUND directory that does not exist as refusing the
// file, each named on standard error. Needs the drives mapped.
void CheckConfiguredDirectories(AnnouncerConfig& config);

// Whether the file is refused; then one closing line on standard error.
bool ConfigRefused(const AnnouncerConfig& config);

// Takes the sysop's own text (EXTRA, FROM, the template) into code page
// 437 under CHARSET UTF-8, or warns once when it holds UTF-8 without it;
// then loads the TEMPLATE file into `config.wording`, or refuses it and
// ends the run with rt::kExitBadTemplate.
void LoadConfiguredTemplate(AnnouncerConfig& config);

// Maps the drives of the DRIVE lines for the rest of the run.
void MapConfiguredDrives(const AnnouncerConfig& config);

// The DRIVE lines alone of KORRIDAN.CFG, for a tool that runs where the
// program does: what could be read of the file, nothing when it is missing.
AnnouncerConfig ReadConfiguredDrives();

// Tells the sysop, on standard error, how to map drive `letter`: the report
// of a path on a drive that is not mapped.
void NoteUnmappedDrive(char letter);
