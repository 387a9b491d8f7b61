// preview: the announcement a run would write, without writing anything.
#include <set>
#include <string>

#include "app/config.h"
#include "app/outbound_dirs.h"
#include "app/run.h"
#include "app/tic_entry.h"
#include "app/tic_walk.h"
#include "index/index_format.h"
#include "index/index_tools.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "tools/colour.h"
#include "tools/commands.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

// Names already announced, and those this preview would announce.
std::set<std::string> announced;
bool renderColours = false;
// What the walk's handler works with; the walk takes a plain function.
const AnnouncerConfig* previewConfig = nullptr;
RunTotals previewTotals;
OutboundDirs* previewOutbound = nullptr;

void Print(const std::string& line) {
  console::WriteLine(renderColours ? RenderColours(line) : line);
}
void Quiet(const std::string&) {}
bool IsAnnounced(const std::string& key) {
  return announced.count(std::string(index_file::CutKey(key))) > 0;
}
bool Remember(const std::string& key, const std::string&) {
  return announced.insert(std::string(index_file::CutKey(key))).second;
}

constexpr TicSinks kPreviewSinks = {&Print, &Quiet, &IsAnnounced, &Remember};

}  // namespace

int CmdPreview(const InspectArgs& args) {
  std::string dir = args.words.size() > 1 ? args.words[1] : ".";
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

  announced.clear();
  if (FileExists(kIndexFileName)) {
    IndexListing listing = ListIndex(kIndexFileName);
    if (!listing.error.empty()) {
      InspectError(dir + "/" + kIndexFileName + ": " + listing.error);
      return kInspectFault;
    }
    for (const IndexEntry& e : listing.entries) announced.insert(e.key);
  }

  renderColours = !args.raw && dos::IsTerminal(1);
  previewConfig = &config;
  previewTotals = RunTotals{};
  OutboundDirs outbound;
  previewOutbound = &outbound;
  WriteAnnouncementHeading(&Print, &Quiet);
  WalkTicTree(config.ticDir, "*.TIC", kTicMask, [](const dos::DirEntry& e, const std::string& d) {
    ProcessTicWith(e, d, *previewConfig, kPreviewSinks, previewTotals, *previewOutbound);
  });
  previewConfig = nullptr;
  previewOutbound = nullptr;
  WriteTotals(previewTotals, config, &Print, &Quiet);
  return kInspectOk;
}
