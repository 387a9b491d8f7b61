// The announcer's own configuration, KORRIDAN.CFG in the current directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct AnnouncerConfig {
  uint8_t outboundCount = 0;
  std::array<std::string, 50> outboundDirs;  // slot 1 is outboundDirs[0]
  std::string ticDir;
  std::string netName;
  std::string posterName;
  std::string extraText;
  uint8_t subCount = 0;
  std::array<std::string, 10> subNames;  // each at most 8 characters
};

inline constexpr const char* kConfigFileName = "KORRIDAN.CFG";

// The configuration of this run, filled once by ReadAnnouncerConfig.
extern AnnouncerConfig Announcer;

// Reads KORRIDAN.CFG into Announcer; when the file is missing it says so and
// ends the run with exit code 0.
void ReadAnnouncerConfig();

// Applies one line of the file. Besides the announcer's keywords, a line
// "DRIVE C: <host directory>" maps a DOS drive for the whole run.
void ApplyConfigLine(AnnouncerConfig& config, const std::string& line);
