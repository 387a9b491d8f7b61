/*
 * Turns the lines of KORRIDAN.CFG into an AnnouncerConfig. The full read gives a line first to
 * CheckLine, which only reports, and then to ApplyConfigLine, which stores the value or notes why
 * it is refused, so a mistaken line costs a note and not the run. Checks that need the whole file,
 * on drive directories and AREAS names, wait until the last line is in. Reading neither maps a
 * drive nor loads the template: the caller does both afterwards, drives first. The drives-only
 * read skips the checks and does not end the run when the file is missing.
 */
#include "app/config.h"

#include "app/template.h"
#include "app/text_lines.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/drive_map.h"
#include "platform/exit_codes.h"
#include "platform/runtime.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

constexpr size_t kSubNameLength = 8;

// Every keyword the file may hold; any other is named to the sysop. A new
// keyword is one more entry here and its branch in ApplyConfigLine.
constexpr const char* kKeywords[] = {
    "OUTBOUND", "TIC", "FROM", "EXTRA", "NET", "SUB", "DRIVE", "LOG", "CHARSET", "AREAS",
    "TEMPLATE",
};

bool IsKeyword(const std::string& upper) {
  for (const char* k : kKeywords) {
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

void TakeDrive(AnnouncerConfig& config, const std::string& value) {
  // "C: /srv/bbs" or "C:/srv/bbs"
  if (value.size() >= 3 && value[1] == ':' &&
      ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'))) {
    // Both spellings end as "/srv/bbs": after "C:" the first still has a blank in front, which the
    // trim takes off.
    std::string dir = TrimLeft(value.substr(2));
    if (!dir.empty()) {
      char upper = dos::UpperAsciiChar(value[0]);
      for (DriveLine& d : config.drives) {
        if (dos::UpperAsciiChar(d.letter) == upper) {
          // Letters are compared without case, so "c: /b" after "C: /a" overwrites that entry, its
          // letter included, and the order of the others stays.
          d = {value[0], dir};
          return;
        }
      }
      config.drives.push_back({value[0], dir});
      return;
    }
  }
  // Reached by a value without a letter and colon in front, or with nothing behind them: "C:" has
  // two characters and fails the size test.
  console::Note("DRIVE line not understood, ignored: DRIVE " + value);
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
    // The flag is reset, not left alone: a line that is not understood after "CHARSET UTF-8" turns
    // UTF-8 off again.
    config.ticUtf8 = false;
    console::Note("CHARSET line not understood, TICs are read as code page 437: CHARSET " +
                  value);
  }
}

void NoteLine(size_t number, const std::string& text) {
  console::Note(std::string("korridan: ") + kConfigFileName + " line " + std::to_string(number) +
                ": " + text);
}

// Names a line that ApplyConfigLine passes over without taking it: blank
// lines and comments are meant so, anything else is a mistake.
void CheckLine(const std::string& line, size_t number) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] == ';') return;
  // ApplyConfigLine takes no such line: a leading space gives it an empty keyword, and a leading
  // TAB becomes part of the word, which then matches nothing.
  if (start > 0) {
    NoteLine(number, "starts with a blank, ignored; the keyword must begin the line");
    return;
  }
  size_t blank = line.find(' ');
  // Without a space `blank` is npos, and the word is the whole line.
  std::string word = line.substr(0, blank);
  size_t tab = word.find('\t');
  // For "LOG<TAB>run.log" the part before the TAB is a keyword, so the note can name the real
  // mistake. When it is none, the line goes on to the unknown-keyword note below.
  if (tab != std::string::npos) {
    std::string keyword = UpperCase(word.substr(0, tab));
    if (IsKeyword(keyword)) {
      NoteLine(number, "a TAB after " + keyword +
                           ", ignored; separate the keyword from its value with a blank");
      return;
    }
  }
  std::string keyword = UpperCase(word);
  if (!IsKeyword(keyword)) {
    NoteLine(number, "unknown keyword " + word + ", ignored");
  } else if (blank == std::string::npos) {
    NoteLine(number, keyword + " without a value, ignored");
  }
}

// A DRIVE line is mapped as written, but paths on a drive whose directory
// is missing find nothing: the sysop hears of it once, at the read.
void CheckDriveDirectories(const AnnouncerConfig& config) {
  for (const DriveLine& d : config.drives) {
    dos::HostStatus st;
    // The host is asked about the directory itself, not through a DOS path, so this works before
    // MapConfiguredDrives has run.
    int e = dos::calls.hostStatus(d.hostDir, &st);
    if (e == 0 && st.isDirectory) continue;
    // With `e` at 0 the path exists but is something else, and there is no error to put into
    // words.
    std::string why = e != 0 ? dos::ErrorPhrase(e) : std::string("not a directory");
    console::Note(std::string("korridan: DRIVE ") + dos::UpperAsciiChar(d.letter) + ": " +
                  d.hostDir + " is no directory (" + why + "); nothing on " +
                  dos::UpperAsciiChar(d.letter) + ": will be found; correct the DRIVE line in " +
                  kConfigFileName);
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

// Where the file was looked for: the directory the run works in.
void NoteNoConfig() {
  std::string cwd;
  if (dos::calls.hostCurrentDir(&cwd) != dos::kOk || cwd.empty()) cwd = ".";
  console::Note(std::string("korridan: no ") + kConfigFileName + " in " + cwd +
                "; start korridan in the directory that holds it, or give -C DIR");
}

}  // namespace

// TIC, FROM, EXTRA, NET, LOG and TEMPLATE keep the last value given. OUTBOUND and SUB fill fixed
// arrays in the order of the file, and a line beyond their end is noted and dropped. An unknown
// keyword falls through in silence, because CheckLine is the one that names it.
void ApplyConfigLine(AnnouncerConfig& config, const std::string& line) {
  std::string keyword = KeywordOf(line);
  if (keyword.empty() || keyword[0] == ';') return;
  // A keyword that is not empty proves there is a space, so find cannot answer npos here.
  std::string value = TrimLeft(TrimRight(line.substr(line.find(' ') + 1)));

  if (keyword == "OUTBOUND") {
    // Tested before the count is used as an index: with 50 stored, slot 49 is the last and the
    // next line must not write.
    if (config.outboundCount >= config.outboundDirs.size()) {
      console::Note("More than 50 OUTBOUND lines, ignored: OUTBOUND " + value);
      return;
    }
    config.outboundDirs[config.outboundCount++] = value;
  } else if (keyword == "TIC") {
    config.ticDir = value;
  } else if (keyword == "FROM") {
    config.posterName = value;
  } else if (keyword == "EXTRA") {
    config.extraText = value;
  } else if (keyword == "NET") {
    config.netName = value;
  } else if (keyword == "SUB") {
    if (config.subCount >= config.subNames.size()) {
      console::Note("More than 10 SUB lines, ignored: SUB " + value);
      return;
    }
    config.subNames[config.subCount++] = Cut(value, kSubNameLength);
  } else if (keyword == "DRIVE") {
    TakeDrive(config, value);
  } else if (keyword == "CHARSET") {
    TakeCharset(config, value);
  } else if (keyword == "LOG") {
    config.logPath = value;
  } else if (keyword == "AREAS") {
    if (!AddAreasLine(config.areas, value)) {
      console::Note("AREAS line without a pattern, ignored: AREAS " + value);
    }
  } else if (keyword == "TEMPLATE") {
    config.templatePath = value;
  }
}

void LoadConfiguredTemplate(AnnouncerConfig& config) {
  // Without a TEMPLATE line `wording` stays a null pointer.
  if (config.templatePath.empty()) return;
  config.wording = LoadTemplate(config.templatePath);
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
  rt::IoCheck(ReadTextLines(kConfigFileName, [&](const std::string& line) {
    // Blank lines and comments are counted too, from 1, so the number in a note is the one an
    // editor shows. CheckLine goes first, so its note on a line comes before one on the value.
    CheckLine(line, ++number);
    ApplyConfigLine(config, line);
    return true;
  }), kConfigFileName);
  CheckDriveDirectories(config);
  CheckAreasNames(config);
  return config;
}

AnnouncerConfig ReadConfiguredDrives() {
  AnnouncerConfig config;
  if (!FileExists(kConfigFileName)) return config;
  // A file that cannot be read to its end still gives the lines before.
  (void)ReadTextLines(kConfigFileName, [&](const std::string& line) {
    // Other lines are passed over without a note; a DRIVE line that is not understood is still
    // named, by TakeDrive.
    if (KeywordOf(line) == "DRIVE") ApplyConfigLine(config, line);
    return true;
  });
  return config;
}

void NoteUnmappedDrive(char letter) {
  console::Note(std::string("Drive ") + letter +
                ": is not mapped to a directory; add a line \"DRIVE " + letter +
                ": <directory>\" to " + kConfigFileName);
}
