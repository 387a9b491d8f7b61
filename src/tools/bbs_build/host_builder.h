// Builds a host BBS in host directories from a short description: CONFIG.SL2
// (any field, any size), NODES.SL2, CHAT.SL2, USER.SL2, and SUBBOARD.SL2 and
// FILEDIR.SL2 as record trees. Every file is optional; the record layouts
// are the program's own (src/host/*.h, src/share/file_header.h).
//
//   HostBbs host;                      // everything in the current directory
//   host.subboards = {{"GENERAL", "MSG\\"}, {"FILES", "MSG\\"}};
//   host.config.NodeCount = 2;
//   WriteHost(host);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/bbs_config.h"
#include "host/record_tree.h"
#include "tools/bbs_build/host_record_file.h"

namespace bbs_build {

struct SubboardSpec {
  SubboardSpec(std::string n = {}, std::string d = {}, std::string t = {})
      : name(std::move(n)), dir(std::move(d)), title(std::move(t)) {}
  std::string name;
  std::string dir;  // DOS directory of the message base, ends in "\"
  std::string title;
  uint16_t attrWord = 0;
  uint32_t attrSet = 0;
  std::string attrText;
  uint8_t attrByte = 0;
  uint32_t attrSet2 = 0;
  uint8_t attrFlag = 0;
};

struct FileDirSpec {
  FileDirSpec(std::string n = {}, std::string d = {}, std::string t = {}, std::string f = {})
      : name(std::move(n)), dir(std::move(d)), title(std::move(t)), fileDir(std::move(f)) {}
  std::string name;
  std::string dir;
  std::string title;
  std::string fileDir;
  uint16_t attrWord = 0;
  uint32_t attrSet = 0;
  uint8_t fileByte1 = 0;
  uint8_t fileByte2 = 0;
  uint16_t fileWord1 = 0;
  uint16_t fileWord2 = 0;
  uint8_t flag = 0;
};

inline constexpr uint16_t kBuilderSubboardLength = 160;
inline constexpr uint16_t kBuilderFileDirLength = 160;
inline constexpr uint16_t kBuilderUserLength = 128;
inline constexpr int32_t kBuilderTreeDataStart =
    tree_header::kPosition + static_cast<int32_t>(tree_header::kSize);

struct HostBbs {
  HostBbs();
  // The record; any byte through config.raw. Defaults: node 1 of 1,
  // version 200, wait method 3 (no pause), DataDir empty (the current
  // directory).
  BbsConfig config;
  std::optional<size_t> configSize;  // cut or zero-pad CONFIG.SL2 to this size

  // Host directories the files are written to (created when missing). They
  // must be where config.DataDir / config.ChatDir lead.
  std::string configDir = ".";
  std::string dataDir = ".";
  std::string chatDir;  // empty: dataDir

  bool writeConfig = true;
  // NODES.SL2 bytes (zero); empty: NodeCount + 1 records; -1: no file.
  std::optional<int32_t> nodesSize;
  bool writeNodes = true;
  std::optional<int32_t> chatSize;  // CHAT.SL2 bytes; empty: no file
  bool writeUser = true;

  // Tree files, inserted into the tree in this order. An empty list still
  // writes an empty tree; writeSubboards/writeFileDirs false writes none.
  std::vector<SubboardSpec> subboards;
  std::vector<FileDirSpec> fileDirs;
  bool writeSubboards = true;
  bool writeFileDirs = true;
  uint16_t subboardLength = kBuilderSubboardLength;
  uint16_t fileDirLength = kBuilderFileDirLength;
};

std::string ConfigBytes(const HostBbs& host);
RecordFileImage SubboardImage(const std::vector<SubboardSpec>& subs,
                              uint16_t recordLength = kBuilderSubboardLength);
RecordFileImage FileDirImage(const std::vector<FileDirSpec>& dirs,
                             uint16_t recordLength = kBuilderFileDirLength);
// An empty shared record file (no records, empty free list).
RecordFileImage EmptyRecordFile(uint16_t recordLength,
                                int32_t dataStart = static_cast<int32_t>(file_header::kSize));

void WriteHost(const HostBbs& host);

}  // namespace bbs_build
