/*
 * Turns one TIC into output: the judgement from EvaluateTic picks either a single console line or
 * a full announcement with its console block and index record. Everything leaves through TicSinks,
 * so the same steps serve a real run and a preview. ProcessTicWith evaluates first and emits
 * second, and only entries judged kAnnounce reach the totals or the index.
 */
#include "app/tic_emit.h"

#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "util/strings.h"

namespace {

// As wide as "    Desc: ", so further description pieces line up under the first.
constexpr const char* kContinuation = "          ";  // ten blanks

}  // namespace

void EmitTic(const TicEntry& entry, TicSinks& out, RunTotals& totals) {
  const TicRecord& tic = entry.tic;
  switch (entry.verdict) {
    // These three verdicts return before Record, so such a TIC leaves no trace in the index or the
    // totals.
    case TicVerdict::kNotPlainName:
      out.Kept(tic.fileName + " is not a plain file name -- skipped!");
      return;
    case TicVerdict::kNotFound:
      out.Kept(tic.fileName + " not found in any of the outbound directories!");
      return;
    case TicVerdict::kAlreadyAnnounced:
      out.Console(tic.fileName + "  -- Allready hatched!");
      return;
    case TicVerdict::kAnnounce:
      break;
  }

  std::string sizeText = "<ERROR>";
  // An unsized entry is still announced and recorded, with <ERROR> as its size, but adds to
  // neither total.
  if (entry.sized) {
    sizeText = FormatThousands(entry.size, 6);
    totals.AnnouncedBytes += entry.size;
    ++totals.AnnouncedCount;
  }

  AnnouncedEntry announced = AnnouncedFrom(entry);
  const std::string (&pieces)[6] = announced.pieces;
  for (const std::string& line : EntryLines(out.wording, announced)) out.Announce(line);

  // One buffer for the console lines: a run writes them for every file.
  static std::string line;
  // An entry without a size says which file it is, also under -q.
  auto say = [&out](bool kept, const char* head, const std::string& text, const char* tail = "") {
    line.assign(head).append(text).append(tail);
    if (kept) {
      out.Kept(line);
    } else {
      out.Console(line);
    }
  };
  say(false, "    Area: ", tic.area);
  say(!entry.sized, "    File: ", tic.fileName);
  say(!entry.sized, "  Length: ", sizeText, " bytes");
  say(false, "    Desc: ", pieces[0]);
  for (int k = 1; k <= 5; ++k) {
    // Skipped rather than ending the loop: a rest that starts with a blank followed by 60 unbroken
    // characters splits into an empty piece and a filled one.
    if (!pieces[k].empty()) say(false, kContinuation, pieces[k]);
  }
  say(false, "", std::string());

  // The payload is the name as read, as a counted string.
  std::string name = Cut(tic.fileName, kMaxText);
  // The length goes first as one byte: "AB.ZIP" becomes a byte of 6 and then its six characters.
  std::string payload = static_cast<char>(name.size()) + name;
  if (!out.Record(entry.key, payload)) out.Console("error adding!");
  if (!entry.sized) {
    console::Note("korridan: " + tic.fileName + " has the size <ERROR>: " + entry.path +
                  dos::MappedNote(entry.path) + " cannot be opened: " + dos::ErrorPhrase(entry.sizeError) +
                  "; it is not counted; `korridan-inspect forget " + entry.key +
                  "` has it announced again");
  }
}

void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const AnnouncerConfig& config, TicSinks& out, RunTotals& totals,
                    OutboundDirs& outbound) {
  static std::string processing;
  processing.assign("Processing ").append(directory).append(entry.name);
  out.Console(processing);
  // The host's spelling opens the TIC at once; DOS's finds it too.
  const std::string& name = entry.hostName.empty() ? entry.name : entry.hostName;
  TicEntry judged = EvaluateTic(
      directory + name, config, [&out](const std::string& key) { return out.IsAnnounced(key); },
      outbound);
  // Records the key before the next TIC is evaluated, so a second TIC naming the same file is
  // judged already announced.
  EmitTic(judged, out, totals);
  out.Judged(judged);
}

void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const AnnouncerConfig& config, TicSinks& out, RunTotals& totals) {
  OutboundDirs outbound;
  ProcessTicWith(entry, directory, config, out, totals, outbound);
}
