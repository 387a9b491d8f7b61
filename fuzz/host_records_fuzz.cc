// The host's files as the run loads them before posting: CONFIG.SL2 with
// NODES.SL2 and CHAT.SL2, USER.SL2, and the record trees SUBBOARD.SL2 and
// FILEDIR.SL2. One of them is damaged, the others are a sound host.
//
// Input: a selector byte, then the file's bytes. Selector mod 6 picks the
// file: 0 CONFIG.SL2 (the bytes laid over a sound record; with bit 7 set
// they are the whole file, of any size), 1 NODES.SL2, 2 CHAT.SL2,
// 3 SUBBOARD.SL2, 4 FILEDIR.SL2, 5 USER.SL2.
//
// Checked: no crash and no hang (damaged links end the run); the loaded
// list is no longer than the file has records and every entry is found
// again by its own name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "host/host_config.h"
#include "host/subboards.h"
#include "host/user_file.h"
#include "share/byte_file.h"
#include "share/multitasker.h"
#include "tools/bbs_build/host_builder.h"

namespace {

bbs_build::HostBbs SoundHost() {
  bbs_build::HostBbs host;
  host.config.NodeCount = 2;
  host.subboards = {{"GENERAL", "MSG\\", "General talk"},
                    {"FILES", "MSG\\", "New files"},
                    {"ANNOUNCE", "MSG\\", "Announcements"}};
  host.fileDirs = {{"UPLOADS", "MSG\\", "Uploads", "C:\\FILES\\UP\\"},
                   {"CDROM", "MSG\\", "CD-ROM", "D:\\"}};
  return host;
}

const char* const kFiles[] = {"CONFIG.SL2", "NODES.SL2", "CHAT.SL2",
                              "SUBBOARD.SL2", "FILEDIR.SL2", "USER.SL2"};

void CheckList(const char* what) {
  size_t n = 0;
  for (SubboardEntry* e = FirstSubboard(); e != nullptr; e = e->next) {
    // The file is at most the scratch limit, and records are at least
    // 9 bytes long: a longer list went round in a loop.
    FUZZ_CHECK_MSG(++n <= fuzz_support::kMaxFileBytes / 9, what);
    FUZZ_CHECK(e->name.size() <= 8);
    SubboardEntry* found = FindSubboard(e->name);
    FUZZ_CHECK_MSG(found != nullptr && found->name == e->name,
                   std::string(what) + ": an entry is not found by its name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_support::Session session;
  uint8_t selector = data[0];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  bbs_build::HostBbs host = SoundHost();
  bbs_build::WriteHost(host);
  int which = selector % 6;
  if (which == 0 && (selector & 0x80) == 0) {
    std::string config = bbs_build::ConfigBytes(host);
    config.replace(0, std::min(bytes.size(), config.size()), bytes.substr(0, config.size()));
    bytes = config;
  }
  fuzz_support::WriteScratchFile(kFiles[which], bytes);

  ShareStartup();
  HostConfigStartup();
  UserFileStartup();
  fuzz_support::Guarded([] {
    if (LoadHostConfig({HostFile::Config, HostFile::Nodes, HostFile::Chat})) {
      if (OpenUserFile()) CloseUserFile();
      LoadSubboards(DirectoryKind::Subboards);
      CheckList("SUBBOARD.SL2");
      FindSubboard("GEN");
      FindSubboard("");
      LoadSubboards(DirectoryKind::FileDirs);
      CheckList("FILEDIR.SL2");
    }
    CloseHostConfig();
  });
  FreeSubboards();
  CloseHostConfig();
  SetSharingEnabled(false);
  SetWaitMethod(0);
  return 0;
}
