// The run driver: the program's main sequence.
#pragma once

inline constexpr const char* kAnnouncementFileName = "korridan.$$$";

// Starts the modules, runs the main sequence, answers the exit code.
int RunAnnouncer();
