// What save_bench and fill_check share: the host BBS they build, the
// messages they save and the fill of a base with one-line messages a
// minute apart, through the disk or through memory_files.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/modules.h"
#include "host/host_config.h"
#include "host/subboards.h"
#include "memory_files.h"
#include "msgbase/message_base.h"
#include "msgbase/message_text.h"
#include "msgbase/save_message.h"
#include "tools/bbs_build/host_builder.h"
#include "tools/bbs_build/msgbase_builder.h"

namespace save_fill {

// A host BBS of two nodes in the current directory with an empty base in
// MSG\ for each name, loaded as the program loads it.
inline void BuildHost(const std::vector<std::string>& bases) {
  bbs_build::HostBbs host;
  // Several nodes, as where saves meet each other: the region locks count.
  host.config.NodeCount = 2;
  for (const std::string& name : bases) {
    host.subboards.push_back({name, "MSG\\"});
    bbs_build::MessageBaseSpec base{name};
    base.hostDir = "MSG";
    bbs_build::WriteMessageBase(base);
  }
  bbs_build::WriteHost(host);
  StartModules();
  if (!LoadHostConfig({HostFile::Config})) {
    std::fprintf(stderr, "save_fill: cannot load the host it built\n");
    std::exit(1);
  }
  LoadSubboards(DirectoryKind::Subboards);
}

inline std::unique_ptr<MessageText> Text(int lines) {
  auto text = std::make_unique<MessageText>();
  ClearText(*text);
  for (int i = 1; i <= lines; ++i) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "\\gy    Desc: \\grBenchmark line %d of an announcement, wrapped at fifty", i);
    AddLine(*text, line);
  }
  return text;
}

// The i-th minute from 1 January 1995, 00:00, in months of 28 days.
inline MessageHeader Header(long minute) {
  MessageHeader h;
  h.fromName = "KORRIDAN";
  h.toName = "ALL";
  h.subject = "400 File(s) Hatched.";
  long day = minute / (24 * 60);
  h.postedTime = {static_cast<uint8_t>(minute / 60 % 24), static_cast<uint8_t>(minute % 60)};
  h.postedDate = {static_cast<uint8_t>((95 + day / (12 * 28)) % 100),
                  static_cast<uint8_t>(day / 28 % 12 + 1), static_cast<uint8_t>(day % 28 + 1)};
  return h;
}

inline void Open(const std::string& name) {
  CloseMessageBase(ActiveBase());
  if (!OpenMessageBase(name, ActiveBase(), kAllBaseFiles)) {
    std::fprintf(stderr, "save_fill: cannot open base %s\n", name.c_str());
    std::exit(1);
  }
}

// Answers the header's record; a refused save ends the program.
inline int32_t Save(MessageText& text, long minute) {
  MessageHeader header = Header(minute);
  int32_t record = SaveMessage(ActiveBase(), text, header, 0, false, true);
  if (record == 0) {
    std::fprintf(stderr, "save_fill: a save was refused\n");
    std::exit(1);
  }
  return record;
}

inline double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Filled {
  long count = 0;
  double seconds = 0;  // the saves, and with inMemory the write-back too
};

enum class Through : uint8_t { Disk, Memory };

// Fills the base `name` with `messages` one-line messages at minutes 0, 1,
// 2 ..., as SaveMessage in a loop does; stops at a multiple of 1000 once
// `budget` seconds are used up. The stamps' random bits come from a fixed
// seed, so that two fills give the same base. The base is closed after.
inline Filled Fill(const std::string& name, long messages, double budget, Through through) {
  CloseMessageBase(ActiveBase());
  auto start = std::chrono::steady_clock::now();
  if (through == Through::Memory) memory_files::Install();
  std::srand(1);
  Open(name);
  auto one = Text(1);
  Filled f;
  while (f.count < messages && (f.count % 1000 != 0 || Since(start) < budget)) {
    Save(*one, f.count++);
  }
  CloseMessageBase(ActiveBase());
  if (through == Through::Memory && !memory_files::Finish()) std::exit(1);
  f.seconds = Since(start);
  return f;
}

}  // namespace save_fill
