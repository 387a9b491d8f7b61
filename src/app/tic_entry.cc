#include "app/tic_entry.h"

#include "app/announcement_text.h"
#include "app/text_lines.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "platform/runtime.h"
#include "util/strings.h"

namespace {

constexpr size_t kDescWidth = 50;
constexpr const char* kContinuation = "          ";  // ten blanks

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

TicEntry EvaluateTic(const std::string& ticPath, const AnnouncerConfig& config,
                     AnnouncedQuery isAnnounced) {
  OutboundDirs outbound;
  return EvaluateTic(ticPath, config, isAnnounced, outbound);
}

TicEntry EvaluateTic(const std::string& ticPath, const AnnouncerConfig& config,
                     AnnouncedQuery isAnnounced, OutboundDirs& outbound) {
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
  if (isAnnounced(entry.key)) {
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

void EmitTic(const TicEntry& entry, const TicSinks& out, RunTotals& totals) {
  const TicRecord& tic = entry.tic;
  auto kept = out.kept != nullptr ? out.kept : out.console;
  switch (entry.verdict) {
    case TicVerdict::kNotPlainName:
      kept(tic.fileName + " is not a plain file name -- skipped!");
      return;
    case TicVerdict::kNotFound:
      kept(tic.fileName + " not found in any of the outbound directories!");
      return;
    case TicVerdict::kAlreadyAnnounced:
      out.console(tic.fileName + "  -- Allready hatched!");
      return;
    case TicVerdict::kAnnounce:
      break;
  }

  std::string sizeText = "<ERROR>";
  if (entry.sized) {
    sizeText = FormatThousands(entry.size, 6);
    totals.AnnouncedBytes += entry.size;
    ++totals.AnnouncedCount;
  }

  AnnouncedEntry announced = AnnouncedFrom(entry);
  const std::string (&pieces)[6] = announced.pieces;
  for (const std::string& line : EntryLines(out.wording, announced)) out.announce(line);

  // One buffer for the console lines: a run writes them for every file.
  static std::string line;
  auto say = [](void (*sink)(const std::string&), const char* head, const std::string& text,
                const char* tail = "") {
    line.assign(head).append(text).append(tail);
    sink(line);
  };
  say(out.console, "    Area: ", tic.area);
  // An entry without a size says which file it is, also under -q.
  auto sizeLines = entry.sized ? out.console : kept;
  say(sizeLines, "    File: ", tic.fileName);
  say(sizeLines, "  Length: ", sizeText, " bytes");
  say(out.console, "    Desc: ", pieces[0]);
  for (int k = 1; k <= 5; ++k) {
    if (!pieces[k].empty()) say(out.console, kContinuation, pieces[k]);
  }
  say(out.console, "", std::string());

  // The payload is the name as read, as a counted string.
  std::string name = Cut(tic.fileName, kMaxText);
  std::string payload = static_cast<char>(name.size()) + name;
  if (!out.record(entry.key, payload)) out.console("error adding!");
  if (!entry.sized) {
    console::Note("korridan: " + tic.fileName + " has the size <ERROR>: " + entry.path +
                  dos::MappedNote(entry.path) + " cannot be opened: " + dos::ErrorPhrase(entry.sizeError) +
                  "; it is not counted; `korridan-inspect forget " + entry.key +
                  "` has it announced again");
  }
}

void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const AnnouncerConfig& config, const TicSinks& out, RunTotals& totals,
                    OutboundDirs& outbound) {
  static std::string processing;
  processing.assign("Processing ").append(directory).append(entry.name);
  out.console(processing);
  // The host's spelling opens the TIC at once; DOS's finds it too.
  const std::string& name = entry.hostName.empty() ? entry.name : entry.hostName;
  TicEntry judged = EvaluateTic(directory + name, config, out.isAnnounced, outbound);
  EmitTic(judged, out, totals);
  if (out.judged != nullptr) out.judged(judged);
}

void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const AnnouncerConfig& config, const TicSinks& out, RunTotals& totals) {
  OutboundDirs outbound;
  ProcessTicWith(entry, directory, config, out, totals, outbound);
}
