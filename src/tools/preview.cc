// preview: the announcement a run would write, without writing anything.
#include <set>
#include <string>

#include "app/config.h"
#include "app/dry_run.h"
#include "app/pending_run.h"
#include "app/run.h"
#include "index/index_tools.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "tools/colour.h"
#include "tools/commands.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

// Lives outside the functions because Print is passed by address and gets just the line; it has to
// be set before the first line is printed.
bool renderColours = false;

void Print(const std::string& line) {
  console::WriteLine(renderColours ? RenderColours(line) : line);
}
// Takes the lines of the two PreviewAnnouncement callbacks that are not shown here, and drops
// them.
void Quiet(const std::string&) {}

// After the announcement, what each subboard would be sent: a subboard
// that gets the announcement whole says so; any other shows its messages.
void PrintMessages(const PreviewResult& preview) {
  if (!preview.plans.empty()) console::WriteLine();
  for (const SubboardMessages& plan : preview.plans) {
    // Handled first, as the next case reads parts[0], which an empty list does not have.
    if (plan.parts.empty()) {
      console::WriteLine("=== " + plan.key + ": no message, no file of this run for it");
      continue;
    }
    if (IsWholeAnnouncement(plan, preview)) {
      console::WriteLine("=== " + plan.key + ": the announcement above, \"" +
                         plan.parts[0].subject + "\"");
      continue;
    }
    // k counts from 0 and the heading from 1, so two parts are shown as "message 1 of 2" and
    // "message 2 of 2". Message lines go through Print and may be coloured; headings are written
    // as they are.
    for (size_t k = 0; k < plan.parts.size(); ++k) {
      const MessagePart& part = plan.parts[k];
      console::WriteLine("=== " + plan.key + ": message " + std::to_string(k + 1) + " of " +
                         std::to_string(plan.parts.size()) + ", \"" + part.subject + "\", " +
                         std::to_string(part.lines.size()) + " lines");
      for (const std::string& line : part.lines) Print(line);
    }
  }
}

}  // namespace

// Returns kInspectPending when earlier deliveries still wait, kInspectOk when none do, and
// kInspectFault when the directory, configuration or index cannot be used.
int CmdPreview(const InspectArgs& args) {
  std::string dir = args.words.size() > 1 ? args.words[1] : ".";
  // The files below are opened by bare names, so the process has to be in `dir` first; it stays
  // there afterwards.
  if (dos::HostChangeDir(dir) != 0) {
    InspectError(dir + ": no such directory");
    return kInspectFault;
  }
  if (!FileExists(kConfigFileName)) {
    InspectError(dir + "/" + kConfigFileName + ": no such file");
    return kInspectFault;
  }
  AnnouncerConfig config = ReadAnnouncerConfig();
  MapConfiguredDrives(config);
  LoadConfiguredTemplate(config);

  std::set<std::string> announced;
  // Without an index the set starts empty. One that fails to list stops the command, because its
  // keys would be missing from the set.
  if (FileExists(kIndexFileName)) {
    IndexListing listing = ListIndex(kIndexFileName);
    if (!listing.error.empty()) {
      InspectError(dir + "/" + kIndexFileName + ": " + listing.error);
      return kInspectFault;
    }
    for (const IndexEntry& e : listing.entries) announced.insert(e.key);
  }

  // Has to run before PreviewAnnouncement, which is given the finished set.
  AddPendingNames(&announced);

  // Codes are turned into colours only for a terminal on standard output and without the raw
  // option.
  renderColours = !args.raw && dos::IsTerminal(1);
  PreviewResult preview = PreviewAnnouncement(config, announced, {&Print, &Quiet, &Quiet});
  PrintMessages(preview);
  // What earlier runs left pending, which a run would post first.
  pending_file::PendingSet pending;
  // A failed ReadPending counts as nothing pending; the set is closed below either way.
  bool anyPending = ReadPending(&pending) && pending.AnyPending();
  if (anyPending) {
    console::WriteLine();
    for (const std::string& line : PendingLines(pending, "")) console::WriteLine("=== " + line);
  }
  pending_file::Close(&pending);
  return anyPending ? kInspectPending : kInspectOk;
}
