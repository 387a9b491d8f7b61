// Writes the binary seeds of the message-base reader target: message bases
// built and saved into by the program's own code (one plain, one whose
// lines are stored encoded, with a reply and mail to a member), each as
// the target's input (two lengths, .HDR, .MSG, .MBR).
//
//   seed_maker OUTPUT_DIR
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "host/subboards.h"
#include "msgbase/message_base.h"
#include "msgbase/message_text.h"
#include "msgbase/save_message.h"
#include "share/byte_file.h"
#include "tools/bbs_build/host_builder.h"
#include "tools/bbs_build/msgbase_builder.h"

namespace fs = std::filesystem;

namespace {

// Copies the stream buffer whole and in binary mode, so every byte of the file lands in the
// string. A file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds text and header, then hands both to the active base, so a base must be open when this is
// called. The callers pass replyTo 0 for a new message and 1 for the reply.
void Save(const std::vector<std::string>& lines, const std::string& to, int32_t replyTo) {
  MessageText text;
  ClearText(text);
  for (const std::string& line : lines) AddLine(text, line);
  MessageHeader h;
  h.fromName = "SYSOP";
  h.toName = to;
  h.subject = "Seed";
  h.postedTime = {14, 37};
  h.postedDate = {95, 6, 15};
  SaveMessage(ActiveBase(), text, h, replyTo, false, true);
  ClearText(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed_maker OUTPUT_DIR\n");
    return 2;
  }
  // Made absolute before the working directory changes below; a relative path would otherwise
  // point into the scratch directory and be removed with it.
  fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out);
  // mkdtemp replaces the X characters in place, so tmpl names the real directory from then on.
  std::string tmpl = (fs::temp_directory_path() / "korridan-seeds-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  fs::current_path(tmpl);

  std::vector<bbs_build::MessageBaseSpec> bases = {{"PLAIN", false}, {"PACKED", true}};
  bbs_build::HostBbs host;
  for (auto& b : bases) {
    b.hostDir = "MSG";
    b.members = {"JOHN DOE", "ALICE"};
    host.subboards.push_back({b.name, "MSG\\", b.name});
    bbs_build::WriteMessageBase(b);
  }
  bbs_build::WriteHost(host);
  ShareStartup();
  HostConfigStartup();
  MessageBaseStartup();
  if (!LoadHostConfig({HostFile::Config})) return 1;
  LoadSubboards(DirectoryKind::Subboards);

  const std::vector<std::string> lines = {
      "the cat", "Hello  world", "nothing and you", "CRC", "--------", "ab-----",
      "xxxxxxxxxxxxxy", "a b ", "     end", std::string(32, 'x') + " z", "", "tab\there"};
  for (const auto& b : bases) {
    if (!OpenMessageBase(b.name, ActiveBase(), kAllBaseFiles)) return 1;
    Save(lines, "ALL", 0);
    // Replies to message 1, so the message to ALL has to be saved before it.
    Save({"A reply to the first message.", "Thanks!"}, "JOHN DOE", 1);
    Save({std::string(200, '=')}, "ALICE", 0);
    CloseMessageBase(ActiveBase());
    std::string hdr = Slurp("MSG/" + b.name + ".HDR");
    std::string msg = Slurp("MSG/" + b.name + ".MSG");
    std::string mbr = Slurp("MSG/" + b.name + ".MBR");
    std::string seed;
    // Each length takes two bytes, low byte first: 300 is stored as 2C 01. That holds sizes up to
    // 65535. The .MBR data gets no length, as it is whatever follows the other two.
    for (size_t len : {hdr.size(), msg.size()}) {
      seed.push_back(static_cast<char>(len & 0xFF));
      seed.push_back(static_cast<char>(len >> 8 & 0xFF));
    }
    seed += hdr + msg + mbr;
    std::ofstream(out / (b.name + ".base"), std::ios::binary) << seed;
  }
  CloseHostConfig();
  FreeSubboards();
  // Leaves the scratch directory before removing it, since it is the working directory until here.
  fs::current_path(out);
  fs::remove_all(tmpl);
  return 0;
}
