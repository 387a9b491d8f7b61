// Reads a subboard's message base back from its three files and checks that
// it is whole, the way every node of the host expects to find it: it checks
// the invariants of a whole base that msgbase/message_base.h lists.
//
// Each message comes back with its header and its lines, decoded from the
// stored form when the base compresses text. Nothing here depends on a test
// framework: the checks are plain functions over the files' bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/base_info.h"
#include "msgbase/member_record.h"
#include "msgbase/message_header.h"

namespace msgbase_check {

struct StoredMessage {
  int32_t record = 0;
  MessageHeader header;
  std::vector<int32_t> blocks;           // the text chain
  std::vector<std::string> storedLines;  // as stored
  std::vector<std::string> lines;        // decoded when the base compresses
  bool inNumberIndex = false;
  bool inStampIndex = false;
  bool textWhole = false;  // the chain ends in 0, full blocks, a final line end
};

struct StoredMember {
  int32_t record = 0;
  MemberRecord member;
  std::vector<int32_t> mail;  // message numbers, oldest first
};

struct BaseContents {
  BaseInfo info;
  // In saving order along the message chain; headers that the chain misses
  // follow in record order.
  std::vector<StoredMessage> messages;
  std::vector<StoredMember> members;  // in tree order
  std::vector<std::string> problems;  // empty: the base is whole

  bool whole() const { return problems.empty(); }
  const StoredMessage* ByNumber(int32_t number) const;
  const StoredMessage* ByStamp(int32_t stamp) const;
  const StoredMember* Member(std::string_view name) const;
  // The problems, one per line.
  std::string Report() const;
};

// The base from the bytes of its .HDR, .MSG and .MBR files.
BaseContents ReadMessageBase(std::string_view hdr, std::string_view msg, std::string_view mbr);

// The base from the host files `stem` + ".HDR", ".MSG", ".MBR"; a missing
// file is a problem (and reads as empty).
BaseContents ReadMessageBaseFiles(const std::string& stem);

// What a save cut short leaves behind, found from the bytes of the .HDR and
// .MSG files: header records that nothing reaches (orphans: off the free
// list, in neither index, and named by no reached header's nextRecord or
// mailNewerRecord), and text blocks that no free list and no reached
// header's text chain holds (an orphan's text among them). The next save
// completes a header that is in the NumberIndex, so an orphan is never
// that one. When an index cannot be walked (a chain out of range, into a
// free record or coming back) no orphan is named and every header record
// off the free list counts as holding its chain.
struct LeakScan {
  std::vector<int32_t> leaked;   // text blocks, ascending
  std::vector<int32_t> orphans;  // header records, ascending
  // Why leaks cannot be told apart from text (a free list or a text chain
  // out of range or coming back, a chain into a free block or into another
  // chain, a block of impossible length); empty when they can.
  std::vector<std::string> damage;
};
LeakScan FindLeakedBlocks(std::string_view hdr, std::string_view msg);

// The thread of the message with stamp `root` in thread order (stamps).
std::vector<int32_t> ThreadOrder(const BaseContents& base, int32_t root);

}  // namespace msgbase_check
