// Builds a subboard's message base as the host BBS creates it: the .HDR file
// with its BaseInfo and two empty indexes, an empty .MSG file, and the .MBR
// file with a member tree. The subboard itself is an entry of SUBBOARD.SL2
// (host_builder.h) whose directory leads to `hostDir`.
//
//   MessageBaseSpec base{"GENERAL"};
//   base.hostDir = "MSG";
//   base.members = {"JOHN DOE", "ALICE"};
//   WriteMessageBase(base);
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/base_info.h"
#include "msgbase/message_base.h"
#include "tools/bbs_build/host_record_file.h"

namespace bbs_build {

struct MessageBaseSpec {
  MessageBaseSpec(std::string baseName = {}, bool compress = false)
      : name(std::move(baseName)), compressText(compress) {}

  std::string name;            // the subboard's name: NAME.HDR, NAME.MSG, NAME.MBR
  std::string hostDir = ".";   // host directory of the files (created)
  bool compressText = false;
  std::string title;
  // Members, upper-cased and inserted into the tree in this order.
  std::vector<std::string> members;

  // Layout of the files; other values make bases the program must refuse.
  // The host starts the records of the .MSG and .MBR files one record in.
  uint16_t headerRecordLength = kHeaderRecordLength;
  uint16_t textRecordLength = kTextRecordLength;
  uint16_t memberRecordLength = kMemberRecordLength;
  int32_t headerDataStart = base_index::kEnd;
  int32_t textDataStart = kTextRecordLength;
  int32_t memberDataStart = kMemberRecordLength;

  bool writeHeader = true;
  bool writeText = true;
  bool writeMembers = true;
};

RecordFileImage HeaderFileImage(const MessageBaseSpec& layout);
RecordFileImage TextFileImage(const MessageBaseSpec& layout);
RecordFileImage MemberFileImage(const MessageBaseSpec& layout);

void WriteMessageBase(const MessageBaseSpec& layout);

// Host path of one of the base's files: hostDir + "/" + name + extension.
std::string BaseFilePath(const MessageBaseSpec& layout, const std::string& extension);

}  // namespace bbs_build
