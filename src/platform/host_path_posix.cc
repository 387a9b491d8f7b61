/*
 * On POSIX a host path is plain bytes: the conversions return unchanged copies, comparison is
 * exact, case included, and no drive letter stands for a host directory.
 */
#include "platform/host_path.h"

namespace dos::host_path {

size_t RootLength(std::string_view path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

// Only "/" counts, so a DOS path that starts with "\" answers 0.
size_t HostRootInDosPath(std::string_view dosPath) { return RootLength(dosPath); }

std::string Normal(std::string_view path) { return std::string(path); }

std::string Shown(std::string_view path) { return std::string(path); }

std::string TextBytes(std::string_view text) { return std::string(text); }

std::string LogText(std::string_view text) { return std::string(text); }

std::string FromText(std::string_view text) { return std::string(text); }

bool SameText(std::string_view a, std::string_view b) { return a == b; }

std::string UnmappedDrive(int) { return {}; }

int OwnDrive(std::string_view) { return -1; }

std::string HostRoot(std::string_view) { return "/"; }

}  // namespace dos::host_path
