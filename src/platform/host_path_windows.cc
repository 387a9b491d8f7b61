/*
 * Measures, converts and compares host paths under Windows rules, where either slash separates and
 * a root may be a drive, a share or a lone separator. UncRootLength finds share roots for both
 * root queries, and HostRoot cuts the current directory by RootLength before normalising it. Text
 * for files and the log is handed on to encoding helpers.
 */
#include "platform/host_path.h"

#include "platform/dos_names.h"
#include "platform/dos_windows.h"

namespace dos::host_path {

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// "//server/share/": the server, the share and the separator after it.
size_t UncRootLength(std::string_view path) {
  if (path.size() < 3 || !IsSep(path[0]) || !IsSep(path[1]) || IsSep(path[2])) return 0;
  size_t at = 2;
  for (int part = 0; part < 2; ++part) {
    while (at < path.size() && !IsSep(path[at])) ++at;
    if (part == 0) {
      if (at >= path.size()) return 0;  // a server without a share
      ++at;
    }
  }
  // "//srv/pub/x" gives 10, the separator after the share included; "//srv/pub" gives 9.
  return at < path.size() ? at + 1 : at;
}

}  // namespace

size_t RootLength(std::string_view path) {
  if (path.size() >= 3 && HasDriveLetter(path) && IsSep(path[2])) return 3;
  // Tested before the lone separator, which would cut "//srv/pub/" to 1. "C:x" has no separator
  // after the colon and answers 0.
  if (size_t unc = UncRootLength(path); unc > 0) return unc;
  return !path.empty() && IsSep(path[0]) ? 1 : 0;
}

size_t HostRootInDosPath(std::string_view dosPath) { return UncRootLength(dosPath); }

std::string Normal(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  // "C:" alone is the drive's current directory to Windows; the sysop means
  // its root.
  if (out.size() == 2 && HasDriveLetter(out)) out += '/';
  return out;
}

std::string Shown(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string TextBytes(std::string_view text) { return BytesShown(text); }

std::string LogText(std::string_view text) { return Utf8Shown(text); }

std::string FromText(std::string_view text) { return HostFromText(text); }

bool SameText(std::string_view a, std::string_view b) {
  // Each character folds to one character, so unequal lengths cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '\\' ? '/' : UpperAsciiChar(a[i]);
    char y = b[i] == '\\' ? '/' : UpperAsciiChar(b[i]);
    if (x != y) return false;
  }
  return true;
}

std::string UnmappedDrive(int drive) {
  if (drive < 0 || drive >= 26) return {};
  return std::string(1, static_cast<char>('A' + drive)) + ":/";
}

// A current directory on a share has no drive and answers -1.
int OwnDrive(std::string_view currentDir) {
  if (currentDir.size() >= 2 && currentDir[1] == ':') return DriveLetterIndex(currentDir[0]);
  return -1;
}

std::string HostRoot(std::string_view currentDir) {
  size_t root = RootLength(currentDir);
  // "C:/WORK" gives "C:/"; a root of 0 or 1 names neither drive nor share, which leaves "/".
  return root > 1 ? Normal(currentDir.substr(0, root)) : std::string("/");
}

}  // namespace dos::host_path
