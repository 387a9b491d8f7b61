// preview: the announcement a run would write, without writing anything.
#include <set>
#include <string>

#include "app/config.h"
#include "app/dry_run.h"
#include "app/pending_run.h"
#include "index/index_format.h"
#include "index/index_tools.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host_path.h"
#include "tools/inspect/colour.h"
#include "tools/inspect/commands.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

// Kept at file level because Print is handed over by address and receives nothing but the line.
// CmdPreview sets it before the first line is printed.
bool renderColours = false;

void Print(const std::string& line) {
  console::WriteLine(renderColours ? RenderColours(line) : line);
}
// Fills the two callback slots of PreviewAnnouncement whose lines this command does not show.
void Quiet(const std::string&) {}

// Headings do not pass through RenderColours, so a colour code in one stays as it is.
void Heading(const std::string& line) { console::WriteLine(line); }

// After the announcement, what each subboard would be sent.
void PrintMessages(const PreviewResult& preview) {
  if (!preview.plans.empty()) console::WriteLine();
  ShowMessages(preview, &Heading, &Print);
}

}  // namespace

int CmdPreview(const InspectArgs& args) {
  std::string dir = args.words.size() > 1 ? args.words[1] : ".";
  // Must come first: the configuration and index are opened by bare names, relative to this
  // directory.
  if (dos::HostChangeDir(dir) != 0) {
    InspectError(dir + ": no such directory");
    return kInspectFault;
  }
  if (!FileExists(kConfigFileName)) {
    InspectError(dos::host_path::Shown(dir + "/" + kConfigFileName) + ": no such file");
    return kInspectFault;
  }
  AnnouncerConfig config = ReadAnnouncerConfig();
  // Drives are mapped before the directories are checked, since configured DOS paths are resolved
  // through that mapping.
  MapConfiguredDrives(config);
  // A configuration a run refuses has no announcement to show.
  CheckConfiguredDirectories(config);
  if (ConfigRefused(config)) return kInspectFault;
  LoadConfiguredTemplate(config);

  std::set<std::string> announced;
  // No index leaves the set empty, while one that cannot be listed ends the command, as the
  // preview would otherwise ignore what it holds.
  if (FileExists(kIndexFileName)) {
    IndexListing listing = ListIndex(kIndexFileName);
    if (!listing.error.empty()) {
      InspectError(dos::host_path::Shown(dir + "/" + kIndexFileName) + ": " + listing.error);
      return kInspectFault;
    }
    for (const IndexEntry& e : listing.entries) announced.insert(e.key);
  }

  AddPendingNames(&announced);

  // Colours need a terminal on handle 1, standard output; piped output or the raw option leaves
  // the codes in the text.
  renderColours = !args.raw && dos::IsTerminal(1);
  PreviewResult preview = PreviewAnnouncement(config, announced, {&Print, &Quiet, &Quiet});
  PrintMessages(preview);
  // What earlier runs left pending, which a run would post first.
  pending_file::PendingSet pending;
  // The set is asked only if ReadPending succeeded, but it is closed below in both cases.
  bool anyPending = ReadPending(&pending) && pending.AnyPending();
  if (anyPending) {
    console::WriteLine();
    for (const std::string& line : PendingLines(pending, "")) console::WriteLine("=== " + line);
  }
  pending_file::Close(&pending);
  return anyPending ? kInspectPending : kInspectOk;
}
