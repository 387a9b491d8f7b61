/*
 * Converts a message header between its 256-byte record and the MessageHeader struct, field by
 * field at the offsets of the message_header namespace. Decoding also keeps the whole record in
 * raw, and encoding starts from that copy, so a read, change and write preserves the bytes no
 * field covers. Neither direction checks values: a negative number from a damaged record comes
 * through as it is, and callers such as Find have to reject it.
 */
#include "msgbase/message_header.h"

#include <cstring>

#include "msgbase/record_codec.h"
#include "util/coding.h"

using namespace message_header;

void DecodeMessageHeader(const uint8_t* src, MessageHeader* out) {
  std::memcpy(out->raw.data(), src, kSize);
  out->status = src[kStatus];
  out->number = coding::DecodeInt32(src + kNumber);
  out->stamp = coding::DecodeInt32(src + kStamp);
  out->nextByNumber = coding::DecodeInt32(src + kNextByNumber);
  out->nextByStamp = coding::DecodeInt32(src + kNextByStamp);
  out->firstBlock = coding::DecodeInt32(src + kFirstBlock);
  out->fromName = coding::DecodeCounted(src + kFromName, kNameCapacity);
  out->toName = coding::DecodeCounted(src + kToName, kNameCapacity);
  out->subject = coding::DecodeCounted(src + kSubject, kSubjectCapacity);
  out->postedTime = {src[kPostedTime], src[kPostedTime + 1]};
  out->postedDate = {src[kPostedDate], src[kPostedDate + 1], src[kPostedDate + 2]};
  out->replyCount = coding::DecodeInt32(src + kReplyCount);
  out->prevNumber = coding::DecodeInt32(src + kPrevNumber);
  out->nextNumber = coding::DecodeInt32(src + kNextNumber);
  out->threadPrev = coding::DecodeInt32(src + kThreadPrev);
  out->threadNext = coding::DecodeInt32(src + kThreadNext);
  out->threadRoot = coding::DecodeInt32(src + kThreadRoot);
  out->threadLast = coding::DecodeInt32(src + kThreadLast);
  out->parentStamp = coding::DecodeInt32(src + kParentStamp);
  out->mailOlder = coding::DecodeInt32(src + kMailOlder);
  out->mailNewer = coding::DecodeInt32(src + kMailNewer);
  out->nextRecord = coding::DecodeInt32(src + kNextRecord);
  out->mailNewerRecord = coding::DecodeInt32(src + kMailNewerRecord);
}

void EncodeMessageHeader(const MessageHeader& h, uint8_t* dst) {
  // Has to come first: it fills the gaps between the fields, and KeepOrEncodeCounted below
  // compares each string with what dst holds already. A new header has zeros in raw, so its gaps
  // are written as zeros.
  std::memcpy(dst, h.raw.data(), kSize);
  dst[kStatus] = h.status;
  coding::EncodeInt32(dst + kNumber, h.number);
  coding::EncodeInt32(dst + kStamp, h.stamp);
  coding::EncodeInt32(dst + kNextByNumber, h.nextByNumber);
  coding::EncodeInt32(dst + kNextByStamp, h.nextByStamp);
  coding::EncodeInt32(dst + kFirstBlock, h.firstBlock);
  // With "ANN" both in raw and in fromName the 26 bytes stay untouched, leftovers after the name
  // included; "BOB" would rewrite them with a zeroed tail. Only the first 25 characters are
  // compared, so a longer name that differs later counts as unchanged.
  coding::KeepOrEncodeCounted(dst + kFromName, kNameCapacity, h.fromName);
  coding::KeepOrEncodeCounted(dst + kToName, kNameCapacity, h.toName);
  coding::KeepOrEncodeCounted(dst + kSubject, kSubjectCapacity, h.subject);
  dst[kPostedTime] = h.postedTime.hour;
  dst[kPostedTime + 1] = h.postedTime.minute;
  dst[kPostedDate] = h.postedDate.year;
  dst[kPostedDate + 1] = h.postedDate.month;
  dst[kPostedDate + 2] = h.postedDate.day;
  coding::EncodeInt32(dst + kReplyCount, h.replyCount);
  coding::EncodeInt32(dst + kPrevNumber, h.prevNumber);
  coding::EncodeInt32(dst + kNextNumber, h.nextNumber);
  coding::EncodeInt32(dst + kThreadPrev, h.threadPrev);
  coding::EncodeInt32(dst + kThreadNext, h.threadNext);
  coding::EncodeInt32(dst + kThreadRoot, h.threadRoot);
  coding::EncodeInt32(dst + kThreadLast, h.threadLast);
  coding::EncodeInt32(dst + kParentStamp, h.parentStamp);
  coding::EncodeInt32(dst + kMailOlder, h.mailOlder);
  coding::EncodeInt32(dst + kMailNewer, h.mailNewer);
  coding::EncodeInt32(dst + kNextRecord, h.nextRecord);
  coding::EncodeInt32(dst + kMailNewerRecord, h.mailNewerRecord);
}
