#include "app/tic_entry.h"

#include "app/text_lines.h"
#include "platform/cp437.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "platform/runtime.h"
#include "util/strings.h"

namespace {

constexpr size_t kDescWidth = 50;

}  // namespace

void ApplyTicLine(TicRecord& tic, const std::string& line, bool utf8) {
  size_t blank = line.find(' ');
  if (blank == std::string::npos) return;
  std::string keyword = line.substr(0, blank);
  std::string value = line.substr(blank + 1);
  // Converted before the wrap at 50 columns, so that it counts characters.
  if (utf8 && (keyword == "Area" || keyword == "Desc")) value = Utf8ToCp437(value);
  // Values reach the console, the announcement and callers' terminals; the
  // File value is looked up as well, so it is blanked before any use.
  value = BlankControls(value);
  if (keyword == "Area") {
    tic.area = value;
  } else if (keyword == "File") {
    tic.fileName = value;
  } else if (keyword == "Desc") {
    tic.desc = value;
  }
}

TicRecord ReadTic(const std::string& path, bool utf8) {
  TicRecord tic;
  rt::IoCheck(ReadTextLines(path, [&](const std::string& line) {
    ApplyTicLine(tic, line, utf8);
    return true;
  }), path);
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

AnnouncedEntry AnnouncedFrom(const TicEntry& entry) {
  AnnouncedEntry a;
  a.area = entry.tic.area;
  a.fileName = entry.tic.fileName;
  a.sized = entry.sized;
  a.size = entry.size;
  DescriptionPieces(entry.tic.desc, a.pieces);
  return a;
}

TicEntry EvaluateTic(const std::string& ticPath, const AnnouncerConfig& config,
                     AnnouncedQuery isAnnounced, void* context, OutboundDirs& outbound) {
  TicEntry entry;
  entry.tic = ReadTic(ticPath, config.ticUtf8);
  const std::string& name = entry.tic.fileName;

  // The File value comes from another system: it must not choose a path.
  if (!IsPlainFileName(name)) {
    entry.verdict = TicVerdict::kNotPlainName;
    return entry;
  }

  // Only the configured directories are searched: the current directory
  // would otherwise offer files that merely lie there.
  bool found = false;
  OutboundHit hit;
  for (size_t i = 0; i < config.outboundCount && !found; ++i) {
    found = outbound.Holds(config.outboundDirs[i], name, &hit);
    if (found) entry.path = config.outboundDirs[i] + name;
  }
  if (!found) {
    entry.verdict = TicVerdict::kNotFound;
    return entry;
  }

  entry.key = UpperCase(name);
  if (isAnnounced(context, entry.key)) {
    entry.verdict = TicVerdict::kAlreadyAnnounced;
    return entry;
  }
  entry.verdict = TicVerdict::kAnnounce;

  // Opened only to be sized, so read-only: outbound files often belong to
  // the mailer, and a read/write open would leave them unannounced. A
  // directory of that name cannot be opened, as DOS refuses to open one.
  if (hit.isDirectory) {
    entry.sizeError = dos::kAccessDenied;
    return entry;
  }
  dos::Handle h;
  int opened = hit.listedPath.empty()
                   ? dos::Open(entry.path, dos::Access::kReadOnly, &h)
                   : dos::Open(hit.listedPath, dos::Access::kReadListed, &h);
  entry.sizeError = opened;
  if (opened == 0) {
    int e = dos::FileSize(h, &entry.size);
    dos::Close(h);
    rt::IoCheck(e, entry.path);
    entry.sized = true;
  }
  return entry;
}

