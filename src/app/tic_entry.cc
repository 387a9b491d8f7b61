#include "app/tic_entry.h"

#include "app/config.h"
#include "app/run.h"
#include "index/hatch_index.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/text_file.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

constexpr size_t kDescWidth = 50;
constexpr const char* kContinuation = "          ";  // ten blanks

}  // namespace

void ApplyTicLine(TicRecord& tic, const std::string& line) {
  size_t blank = line.find(' ');
  if (blank == std::string::npos) return;
  std::string keyword = line.substr(0, blank);
  // Values reach the console, the announcement and callers' terminals; the
  // File value is looked up as well, so it is blanked before any use.
  std::string value = BlankControls(line.substr(blank + 1));
  if (keyword == "Area") {
    tic.area = value;
  } else if (keyword == "File") {
    tic.fileName = value;
  } else if (keyword == "Desc") {
    tic.desc = value;
  }
}

TicRecord ReadTic(const std::string& path) {
  TicRecord tic;
  dos::TextReader in;
  rt::IoCheck(in.Open(path));
  std::string line;
  while (!in.AtEof()) {
    rt::IoCheck(in.ReadLine(&line, kMaxText));
    ApplyTicLine(tic, line);
  }
  rt::IoCheck(in.LastError());
  rt::IoCheck(in.Close());
  return tic;
}

void SplitDescription(const std::string& text, std::string* head, std::string* rest) {
  if (text.size() <= kDescWidth) {
    *head = text;
    rest->clear();
    return;
  }
  if (text[kDescWidth - 1] == ' ') {
    *head = text.substr(0, kDescWidth);
    *rest = text.substr(kDescWidth);
    return;
  }
  size_t e = text.find_last_of(' ', kDescWidth - 2);  // among characters 1..49
  if (e != std::string::npos) {
    *head = text.substr(0, e);
    *rest = text.substr(e + 1);
    return;
  }
  *head = text.substr(0, kDescWidth);
  *rest = text.substr(kDescWidth);
}

void DescriptionPieces(const std::string& desc, std::string pieces[6]) {
  for (int i = 0; i < 6; ++i) pieces[i].clear();
  SplitDescription(desc, &pieces[0], &pieces[1]);
  for (int k = 1; k <= 4; ++k) {
    if (pieces[k].size() <= kDescWidth) break;
    std::string piece = pieces[k];
    SplitDescription(piece, &pieces[k], &pieces[k + 1]);
  }
}

bool IsPlainFileName(const std::string& name) {
  if (name == "." || name == "..") return false;
  return name.find_first_of("\\/:*?") == std::string::npos;
}

namespace {

void ConsoleLine(const std::string& line) { console::WriteLine(line); }
bool InIndex(const std::string& key) { return FindKey(Index, key) > 0; }
bool AddToIndex(const std::string& key, const std::string& payload) {
  return InsertKey(Index, key, payload);
}

constexpr TicSinks kRunSinks = {&AnnounceLine, &ConsoleLine, &InIndex, &AddToIndex};

}  // namespace

void ProcessTic(const dos::DirEntry& entry, const std::string& directory) {
  ProcessTicWith(entry, directory, kRunSinks);
}

void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const TicSinks& out) {
  out.console("Processing " + directory + entry.name);
  TicRecord tic = ReadTic(directory + entry.name);

  // The File value comes from another system: it must not choose a path.
  if (!IsPlainFileName(tic.fileName)) {
    out.console(tic.fileName + " is not a plain file name -- skipped!");
    return;
  }

  // Only the configured directories are searched: the current directory
  // would otherwise offer files that merely lie there.
  int slot = -1;
  for (int i = 0; i < Announcer.outboundCount; ++i) {
    if (FileExists(Announcer.outboundDirs[static_cast<size_t>(i)] + tic.fileName)) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    out.console(tic.fileName + " not found in any of the outbound directories!");
    return;
  }

  std::string key = UpperCase(tic.fileName);
  if (out.isAnnounced(key)) {
    out.console(tic.fileName + "  -- Allready hatched!");
    return;
  }

  // Opened only to be sized, so read-only: outbound files often belong to
  // the mailer, and a read/write open would leave them unannounced.
  std::string sizeText = "<ERROR>";
  std::string path = Announcer.outboundDirs[static_cast<size_t>(slot)] + tic.fileName;
  dos::Handle h;
  if (dos::Open(path, dos::Access::kReadOnly, &h) == 0) {
    int64_t size = 0;
    int e = dos::FileSize(h, &size);
    if (e != 0) {
      dos::Close(h);
      rt::IoCheck(e);
    }
    dos::Close(h);
    sizeText = FormatThousands(size, 6);
    AnnouncedBytes += size;
    ++AnnouncedCount;
  }

  std::string pieces[6];
  DescriptionPieces(tic.desc, pieces);

  out.announce("\\gy    Area: \\wh" + tic.area);
  out.announce("\\gy    File: \\ye" + tic.fileName + "\\gy, \\wh" + TrimLeft(sizeText) +
               "\\gy bytes");
  out.announce("\\gy    Desc: \\gr" + pieces[0]);
  for (int k = 1; k <= 5; ++k) {
    if (!pieces[k].empty()) out.announce(kContinuation + pieces[k]);
  }
  out.announce("");

  out.console("    Area: " + tic.area);
  out.console("    File: " + tic.fileName);
  out.console("  Length: " + sizeText + " bytes");
  out.console("    Desc: " + pieces[0]);
  for (int k = 1; k <= 5; ++k) {
    if (!pieces[k].empty()) out.console(kContinuation + pieces[k]);
  }
  out.console("");

  // The payload is the name as read, as a counted string.
  std::string name = Cut(tic.fileName, kMaxText);
  std::string payload = static_cast<char>(name.size()) + name;
  if (!out.record(key, payload)) out.console("error adding!");
}
