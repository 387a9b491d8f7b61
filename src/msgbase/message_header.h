// The 256-byte message header record of a subboard's .HDR file.
//
//   offset size field
//      0    1  status           free-list status byte; 0 for a message
//      1    4  number           message number; key of the number index
//      5    4  stamp            unique date-time stamp; key of the stamp index
//      9    4  nextByNumber     next header record of the number index chain
//     13    4  nextByStamp      next header record of the stamp index chain
//     17    4  firstBlock       first text block in the .MSG file
//     21   26  fromName         counted string[25]
//     47    4  -
//     51   26  toName           counted string[25]
//     77    4  -
//     81   41  subject          counted string[40]
//    122    2  postedTime       hour, minute
//    124    3  postedDate       year mod 100, month, day
//    127    4  -
//    131    4  replyCount       replies linked to this message
//    135   63  -
//    198    4  prevNumber       message saved just before this one
//    202    4  nextNumber       message saved just after this one
//    206    4  threadPrev       stamp of the message before in thread order
//    210    4  threadNext       stamp of the message after in thread order
//    214    4  threadRoot       stamp of the message that began the thread
//    218    4  threadLast       stamp after which the next reply goes
//    222    4  parentStamp      stamp of the message this one answers
//    226    4  mailOlder        number of the member's previous mail
//    230    4  mailNewer        number of the member's next mail
//    234    2  -
//    236    4  nextRecord       header record of nextNumber
//    240    4  mailNewerRecord  header record of mailNewer
//    244   12  -
//
// Integers little-endian, signed 32-bit, 0 = none. Bytes marked "-" are
// not interpreted and are written back as read (or as the caller supplied).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/dates.h"

namespace message_header {
inline constexpr size_t kStatus = 0;
inline constexpr size_t kNumber = 1;
inline constexpr size_t kStamp = kNumber + 4;
inline constexpr size_t kNextByNumber = kStamp + 4;
inline constexpr size_t kNextByStamp = kNextByNumber + 4;
inline constexpr size_t kFirstBlock = kNextByStamp + 4;
inline constexpr size_t kNameCapacity = 25;
inline constexpr size_t kFromName = kFirstBlock + 4;
inline constexpr size_t kToName = kFromName + kNameCapacity + 1 + 4;
inline constexpr size_t kSubjectCapacity = 40;
inline constexpr size_t kSubject = kToName + kNameCapacity + 1 + 4;
inline constexpr size_t kPostedTime = kSubject + kSubjectCapacity + 1;
inline constexpr size_t kPostedDate = kPostedTime + 2;
inline constexpr size_t kReplyCount = kPostedDate + 3 + 4;
inline constexpr size_t kPrevNumber = kReplyCount + 4 + 63;
inline constexpr size_t kNextNumber = kPrevNumber + 4;
inline constexpr size_t kThreadPrev = kNextNumber + 4;
inline constexpr size_t kThreadNext = kThreadPrev + 4;
inline constexpr size_t kThreadRoot = kThreadNext + 4;
inline constexpr size_t kThreadLast = kThreadRoot + 4;
inline constexpr size_t kParentStamp = kThreadLast + 4;
inline constexpr size_t kMailOlder = kParentStamp + 4;
inline constexpr size_t kMailNewer = kMailOlder + 4;
inline constexpr size_t kNextRecord = kMailNewer + 4 + 2;
inline constexpr size_t kMailNewerRecord = kNextRecord + 4;
inline constexpr size_t kSize = kMailNewerRecord + 4 + 12;
static_assert(kFromName == 21 && kToName == 51 && kSubject == 81);
static_assert(kPostedTime == 122 && kPostedDate == 124 && kReplyCount == 131);
static_assert(kPrevNumber == 198 && kParentStamp == 222 && kMailNewer == 230);
static_assert(kNextRecord == 236 && kMailNewerRecord == 240);
static_assert(kSize == 256);
}  // namespace message_header

struct MessageHeader {
  uint8_t status = 0;
  int32_t number = 0;
  int32_t stamp = 0;
  int32_t nextByNumber = 0;
  int32_t nextByStamp = 0;
  int32_t firstBlock = 0;
  std::string fromName;
  std::string toName;
  std::string subject;
  PackedTime postedTime{};
  PackedDate postedDate{};
  int32_t replyCount = 0;
  int32_t prevNumber = 0;
  int32_t nextNumber = 0;
  int32_t threadPrev = 0;
  int32_t threadNext = 0;
  int32_t threadRoot = 0;
  int32_t threadLast = 0;
  int32_t parentStamp = 0;
  int32_t mailOlder = 0;
  int32_t mailNewer = 0;
  int32_t nextRecord = 0;
  int32_t mailNewerRecord = 0;
  // The record as read (zeros for a new header); supplies the bytes that
  // are not interpreted.
  std::array<uint8_t, message_header::kSize> raw{};
};

void DecodeMessageHeader(const uint8_t* src, MessageHeader* out);
// Writes raw, then every field over it. A counted string whose value is
// unchanged from raw keeps its bytes exactly, tail included.
void EncodeMessageHeader(const MessageHeader& h, uint8_t* dst);
