// preview: the announcement a run would write, without writing anything.
#include <unistd.h>

#include <set>
#include <string>

#include "app/config.h"
#include "app/run.h"
#include "app/tic_entry.h"
#include "app/tic_walk.h"
#include "index/index_format.h"
#include "index/index_tools.h"
#include "platform/console.h"
#include "tools/colour.h"
#include "tools/commands.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

// Names already announced, and those this preview would announce.
std::set<std::string> announced;
bool renderColours = false;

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
  if (chdir(dir.c_str()) != 0) {
    InspectError(dir + ": no such directory");
    return kInspectFault;
  }
  if (!FileExists(kConfigFileName)) {
    InspectError(dir + "/" + kConfigFileName + ": no such file");
    return kInspectFault;
  }
  ReadAnnouncerConfig();

  announced.clear();
  if (FileExists(kIndexFileName)) {
    IndexListing listing = ListIndex(kIndexFileName);
    if (!listing.error.empty()) {
      InspectError(dir + "/" + kIndexFileName + ": " + listing.error);
      return kInspectFault;
    }
    for (const IndexEntry& e : listing.entries) announced.insert(e.key);
  }

  renderColours = !args.raw && isatty(1);
  AnnouncedCount = 0;
  AnnouncedBytes = 0;
  WriteHeader(&Print, &Quiet);
  WalkTicTree(Announcer.ticDir, "*.TIC", dos::kAttrAll,
              [](const dos::DirEntry& e, const std::string& d) {
                ProcessTicWith(e, d, kPreviewSinks);
              });
  WriteTotals(&Print, &Quiet);
  return kInspectOk;
}
