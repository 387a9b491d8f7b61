#include "app/config.h"

#include "app/template.h"
#include "app/text_lines.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/drive_map.h"
#include "platform/exit_codes.h"
#include "platform/host_path.h"
#include "platform/runtime.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

constexpr size_t kSubNameLength = 8;

// Every keyword the file may hold; any other refuses the file. A new
// keyword is one more entry here and its branch in ApplyConfigLine.
constexpr const char* kKeywords[] = {
    "OUTBOUND", "TIC", "FROM", "EXTRA", "NET", "SUB", "DRIVE", "LOG", "CHARSET", "AREAS",
    "TEMPLATE", "LOGLEVEL",
};
// Keywords whose empty value can mean nothing: a line of them left unfinished.
constexpr const char* kNeedValue[] = {
    "SUB", "DRIVE", "AREAS", "LOG", "TEMPLATE", "CHARSET", "LOGLEVEL",
};

bool IsKeyword(const std::string& upper) {
  for (const char* k : kKeywords) {
    if (upper == k) return true;
  }
  return false;
}

bool NeedsValue(const std::string& upper) {
  for (const char* k : kNeedValue) {
    if (upper == k) return true;
  }
  return false;
}

// The keyword of a line, upper case; empty when the line has none.
std::string KeywordOf(const std::string& line) {
  // Only a space ends the keyword. "LOG" alone or "LOG<TAB>run.log" holds none and gives an empty
  // keyword, as does a line that begins with a space.
  size_t blank = line.find(' ');
  if (blank == std::string::npos || blank == 0) return {};
  return UpperCase(line.substr(0, blank));
}

std::string Where(size_t number) {
  std::string where = std::string("korridan: ") + kConfigFileName;
  if (number > 0) where += " line " + std::to_string(number);
  return where;
}

// A line that the run goes on without.
void Warn(size_t number, const std::string& line, const std::string& what) {
  console::Note(Where(number) + ": \"" + line + "\": " + what);
}

// A line that refuses the file: every one is named before the run ends.
void Refuse(AnnouncerConfig& config, const std::string& what) {
  ++config.refused;
  console::Note(Where(config.lineNumber) + ": \"" + config.lineText + "\": " + what);
}

void TakeDrive(AnnouncerConfig& config, const std::string& value) {
  // "C: /srv/bbs" or "C:/srv/bbs"
  if (value.size() >= 3 && dos::HasDriveLetter(value)) {
    std::string dir = dos::host_path::FromText(TrimLeft(value.substr(2)));
    if (!dir.empty()) {
      char upper = dos::UpperAsciiChar(value[0]);
      for (DriveLine& d : config.drives) {
        if (dos::UpperAsciiChar(d.letter) == upper) {
          d = {value[0], dir, config.lineNumber};
          return;
        }
      }
      config.drives.push_back({value[0], dir, config.lineNumber});
      return;
    }
  }
  Refuse(config, "DRIVE line not understood; write DRIVE C: <directory>");
}

// Only `value` is raised to upper case, so `name` must be passed in upper case or it never
// matches.
bool IsNoCase(const std::string& value, const char* name) { return UpperCase(value) == name; }

void TakeCharset(AnnouncerConfig& config, const std::string& value) {
  if (IsNoCase(value, "UTF-8")) {
    config.ticUtf8 = true;
  } else if (IsNoCase(value, "CP437")) {
    config.ticUtf8 = false;  // what a file without the line means
  } else {
    Refuse(config, "unknown CHARSET " + value + "; write CHARSET UTF-8 or CHARSET CP437");
  }
}

void TakeLogLevel(AnnouncerConfig& config, const std::string& value) {
  if (IsNoCase(value, "NORMAL")) {
    config.logLevel = run_log::Level::kNormal;
  } else if (IsNoCase(value, "VERBOSE")) {
    config.logLevel = run_log::Level::kVerbose;
  } else if (IsNoCase(value, "QUIET")) {
    config.logLevel = run_log::Level::kQuiet;
  } else {
    Refuse(config, "unknown LOGLEVEL " + value + "; write normal, verbose or quiet");
  }
}

// Names a line that ApplyConfigLine cannot take; false when it is not to
// be applied. Blank lines and comments are meant so.
bool CheckLine(AnnouncerConfig& config, const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] == ';') return false;
  if (start > 0) {
    Warn(config.lineNumber, line, "starts with a blank, ignored; the keyword must begin the line");
    return false;
  }
  size_t blank = line.find(' ');
  std::string word = line.substr(0, blank);
  size_t tab = word.find('\t');
  if (tab != std::string::npos && IsKeyword(UpperCase(word.substr(0, tab)))) {
    Refuse(config, "a TAB after " + UpperCase(word.substr(0, tab)) +
                       "; separate the keyword from its value with a blank");
    return false;
  }
  std::string keyword = UpperCase(word);
  if (!IsKeyword(keyword)) {
    Refuse(config, "unknown keyword " + word);
    return false;
  }
  if (blank == std::string::npos) {
    Refuse(config, keyword + " without a value");
    return false;
  }
  return true;
}

// A DRIVE line is mapped as written, but paths on a drive whose directory
// is missing find nothing: the sysop hears of it once, at the read. A
// drive the run does not use must not stop it, so this is no refusal.
void CheckDriveDirectories(const AnnouncerConfig& config) {
  for (const DriveLine& d : config.drives) {
    dos::HostStatus st;
    int e = dos::calls.hostStatus(d.hostDir, &st);
    if (e == 0 && st.isDirectory) continue;
    std::string why = e != 0 ? dos::ErrorPhrase(e) : std::string("not a directory");
    std::string letter(1, dos::UpperAsciiChar(d.letter));
    std::string text = Where(d.line);
    text += ": DRIVE ";
    text += letter;
    text += ": ";
    text += d.hostDir;
    text += " is no directory (";
    text += why;
    text += "); nothing on ";
    text += letter;
    text += ": will be found; correct the DRIVE line";
    console::Note(text);
  }
}

// An AREAS line for a subboard that no SUB line names does nothing.
void CheckAreasNames(const AnnouncerConfig& config) {
  // Run after the last line, so an AREAS line may stand before the SUB line it belongs to.
  for (const AreaRule& rule : config.areas) {
    bool named = false;
    for (size_t i = 0; i < config.subCount; ++i) {
      if (SubKey(config.subNames[i]) == rule.subKey) named = true;
    }
    if (!named) {
      console::Note(std::string("korridan: ") + kConfigFileName + ": AREAS for " + rule.subKey +
                    ", which no SUB line names; it changes nothing");
    }
  }
}

// The directory a TIC or OUTBOUND value names: the value is a prefix to
// which names are appended, so its directory ends at its last separator;
// empty for the current directory.
std::string PrefixDirectory(const std::string& value) {
  std::string dir;
  std::string name;
  dos::SplitDosPath(value + "X", &dir, &name);
  return dir;
}

// Why `value`'s directory is not one to work in; empty when it is.
std::string DirectoryProblem(const std::string& value) {
  std::string dir = PrefixDirectory(value);
  if (dir.empty()) return {};
  std::string host;
  bool missing = false;
  dos::HostStatus st;
  int e = dos::ResolvePath(dir, &host, &missing, &st);
  if (e == dos::kInvalidDrive) {
    return "drive " + dir.substr(0, 2) + " is not mapped; add a DRIVE line for it";
  }
  if (e == dos::kPathNotFound || e == dos::kFileNotFound || (e == dos::kOk && missing)) {
    return "the directory " + dir + " does not exist";
  }
  if (e != dos::kOk) return "the directory " + dir + " cannot be used: " + dos::ErrorPhrase(e);
  std::string shown = dir;
  if (host != dir) shown += " (" + host + ")";
  if (!st.isDirectory) return shown + " is not a directory";
  return {};
}

// Where the file was looked for: the directory the run works in.
void NoteNoConfig() {
  std::string cwd;
  // Not = ".": MinGW g++ 12 at -O3 takes that copy for an overlap (-Wrestrict).
  if (dos::calls.hostCurrentDir(&cwd) != dos::kOk || cwd.empty()) cwd.assign(1, '.');
  console::Note(std::string("korridan: no ") + kConfigFileName + " in " + cwd +
                "; start korridan in the directory that holds it, or give -C DIR");
}

}  // namespace

void ApplyConfigLine(AnnouncerConfig& config, const std::string& line, size_t number) {
  config.lineNumber = number;
  config.lineText = line;
  std::string keyword = KeywordOf(line);
  if (keyword.empty() || keyword[0] == ';') return;
  std::string value = TrimLeft(TrimRight(line.substr(line.find(' ') + 1)));
  if (value.empty() && NeedsValue(keyword)) {
    Refuse(config, keyword + " without a value");
    return;
  }

  if (keyword == "OUTBOUND") {
    if (config.outboundCount >= config.outboundDirs.size()) {
      Refuse(config, "more than 50 OUTBOUND lines");
      return;
    }
    config.outboundDirs[config.outboundCount++] = value;
    config.outboundSources.push_back({number, line});
  } else if (keyword == "TIC") {
    config.ticDir = value;
    config.ticSource = {number, line};
  } else if (keyword == "FROM") {
    config.posterName = value;
  } else if (keyword == "EXTRA") {
    config.extraText = value;
  } else if (keyword == "NET") {
    config.netName = value;
  } else if (keyword == "SUB") {
    if (config.subCount >= config.subNames.size()) {
      Refuse(config, "more than 10 SUB lines");
      return;
    }
    config.subNames[config.subCount++] = Cut(value, kSubNameLength);
  } else if (keyword == "DRIVE") {
    TakeDrive(config, value);
  } else if (keyword == "CHARSET") {
    TakeCharset(config, value);
  } else if (keyword == "LOGLEVEL") {
    TakeLogLevel(config, value);
  } else if (keyword == "LOG") {
    config.logPath = value;
  } else if (keyword == "AREAS") {
    if (!AddAreasLine(config.areas, value)) {
      Refuse(config, "AREAS line without a pattern; write AREAS <SUB name> <pattern>...");
    }
  } else if (keyword == "TEMPLATE") {
    config.templatePath = value;
  }
}

void CheckConfiguredDirectories(AnnouncerConfig& config) {
  auto check = [&](const std::string& keyword, const std::string& value,
                   const AnnouncerConfig::Source& source) {
    std::string problem = DirectoryProblem(value);
    if (problem.empty()) return;
    config.lineNumber = source.number;
    config.lineText = source.text;
    Refuse(config, problem + "; correct the " + keyword + " line");
  };
  if (!config.ticSource.text.empty()) check("TIC", config.ticDir, config.ticSource);
  for (size_t i = 0; i < config.outboundCount && i < config.outboundSources.size(); ++i) {
    check("OUTBOUND", config.outboundDirs[i], config.outboundSources[i]);
  }
}

bool ConfigRefused(const AnnouncerConfig& config) {
  if (config.refused == 0) return false;
  console::Note(std::string("korridan: ") + kConfigFileName + " refused (" +
                std::to_string(config.refused) +
                (config.refused == 1 ? " problem" : " problems") +
                " above); nothing was written");
  return true;
}

namespace {

// The first place of the sysop's own text that holds UTF-8: empty when
// none does.
std::string Utf8Place(const AnnouncerConfig& config) {
  if (HoldsMultiByteUtf8(config.extraText)) return "EXTRA";
  if (HoldsMultiByteUtf8(config.posterName)) return "FROM";
  if (config.templatePath.empty()) return {};
  std::string place;
  size_t number = 0;
  (void)ReadTextLines(config.templatePath, [&](const std::string& line) {
    // As far as a template is read; the load names a longer one.
    if (++number > 1000) return false;
    if (!HoldsMultiByteUtf8(WithoutByteOrderMark(line))) return true;
    place = "TEMPLATE " + config.templatePath + " line " + std::to_string(number);
    return false;
  });
  return place;
}

}  // namespace

void LoadConfiguredTemplate(AnnouncerConfig& config) {
  if (config.ticUtf8) {
    // The sysop's text is in the TICs' character set, taken into the BBS's.
    config.extraText = Utf8ToCp437(config.extraText);
    config.posterName = Utf8ToCp437(config.posterName);
  } else if (std::string place = Utf8Place(config); !place.empty()) {
    console::Note("korridan: " + place + " holds UTF-8 text, which the nodes show as code page "
                  "437; add the line CHARSET UTF-8 to " + std::string(kConfigFileName) +
                  " to have it converted");
  }
  if (config.templatePath.empty()) return;
  config.wording = LoadTemplate(config.templatePath, {config.ticUtf8, config.extraText.size()});
}

void MapConfiguredDrives(const AnnouncerConfig& config) {
  for (const DriveLine& d : config.drives) dos::MapDrive(d.letter, d.hostDir);
}

AnnouncerConfig ReadAnnouncerConfig() {
  AnnouncerConfig config;
  if (!FileExists(kConfigFileName)) {
    console::WriteKept(std::string("Could not locate ") + kConfigFileName);
    NoteNoConfig();
    rt::Halt(rt::kExitNoConfig);
  }
  size_t number = 0;
  rt::IoCheck(ReadTextLines(kConfigFileName, [&](const std::string& read) {
    // An editor's UTF-8 byte-order mark is no part of the first keyword.
    std::string line = number == 0 ? WithoutByteOrderMark(read) : read;
    config.lineNumber = ++number;
    config.lineText = line;
    if (CheckLine(config, line)) ApplyConfigLine(config, line, number);
    return true;
  }), kConfigFileName);
  CheckDriveDirectories(config);
  CheckAreasNames(config);
  return config;
}

AnnouncerConfig ReadConfiguredDrives() {
  AnnouncerConfig config;
  if (!FileExists(kConfigFileName)) return config;
  size_t number = 0;
  // A file that cannot be read to its end still gives the lines before.
  (void)ReadTextLines(kConfigFileName, [&](const std::string& line) {
    ++number;
    if (KeywordOf(line) == "DRIVE") ApplyConfigLine(config, line, number);
    return true;
  });
  return config;
}

void NoteUnmappedDrive(char letter) {
  console::Note(std::string("korridan: drive ") + letter +
                ": is not mapped to a directory; add a line \"DRIVE " + letter +
                ": <directory>\" to " + kConfigFileName);
}
