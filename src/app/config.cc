#include "app/config.h"

#include "platform/console.h"
#include "platform/drive_map.h"
#include "platform/exit_codes.h"
#include "platform/runtime.h"
#include "platform/text_file.h"
#include "util/files.h"
#include "util/strings.h"

AnnouncerConfig Announcer;

namespace {

constexpr size_t kSubNameLength = 8;

void ApplyDrive(const std::string& value) {
  // "C: /srv/bbs" or "C:/srv/bbs"
  if (value.size() >= 3 && value[1] == ':' &&
      ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'))) {
    std::string dir = TrimLeft(value.substr(2));
    if (!dir.empty()) {
      dos::MapDrive(value[0], dir);
      return;
    }
  }
  console::Note("DRIVE line not understood, ignored: DRIVE " + value);
}

}  // namespace

void ApplyConfigLine(AnnouncerConfig& config, const std::string& line) {
  size_t blank = line.find(' ');
  if (blank == std::string::npos || blank == 0) return;
  std::string keyword = UpperCase(line.substr(0, blank));
  if (keyword[0] == ';') return;
  std::string value = TrimLeft(TrimRight(line.substr(blank + 1)));

  if (keyword == "OUTBOUND") {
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
    ApplyDrive(value);
  }
}

void ReadAnnouncerConfig() {
  Announcer = AnnouncerConfig{};
  if (!FileExists(kConfigFileName)) {
    console::WriteLine(std::string("Could not locate ") + kConfigFileName);
    rt::Halt(rt::kExitNoConfig);
  }
  dos::TextReader in;
  rt::IoCheck(in.Open(kConfigFileName));
  std::string line;
  while (!in.AtEof()) {
    rt::IoCheck(in.ReadLine(&line, kMaxText));
    ApplyConfigLine(Announcer, line);
  }
  rt::IoCheck(in.LastError());
  rt::IoCheck(in.Close());
}
