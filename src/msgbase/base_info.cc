/*
 * Converts a subboard's 128-byte base block between its stored bytes and two structs. BaseInfo
 * makes the round trip and carries the whole block in raw, while SubboardBaseInfo is only decoded
 * here and keeps no copy of the bytes.
 */
#include "msgbase/base_info.h"

#include <cstring>

#include "msgbase/record_codec.h"
#include "util/coding.h"

using namespace base_info;

void DecodeBaseInfo(const uint8_t* src, BaseInfo* out) {
  std::memcpy(out->raw.data(), src, kSize);
  out->title = coding::DecodeCounted(src + kTitle, kTitleCapacity);
  out->compressText = src[kCompressText];
  out->messageCount = coding::DecodeInt32(src + kMessageCount);
  out->highestNumber = coding::DecodeInt32(src + kHighestNumber);
  out->firstNumber = coding::DecodeInt32(src + kFirstNumber);
  out->lastNumber = coding::DecodeInt32(src + kLastNumber);
}

void EncodeBaseInfo(const BaseInfo& info, uint8_t* dst) {
  // This copy has to come first: it covers all 128 bytes and would undo any field written before
  // it. The attr fields travel only in raw, so a BaseInfo whose raw was never filled writes them
  // as zeros.
  std::memcpy(dst, info.raw.data(), kSize);
  coding::KeepOrEncodeCounted(dst + kTitle, kTitleCapacity, info.title);
  dst[kCompressText] = info.compressText;
  coding::EncodeInt32(dst + kMessageCount, info.messageCount);
  coding::EncodeInt32(dst + kHighestNumber, info.highestNumber);
  coding::EncodeInt32(dst + kFirstNumber, info.firstNumber);
  coding::EncodeInt32(dst + kLastNumber, info.lastNumber);
}

SubboardBaseInfo DecodeSubboardBaseInfo(const uint8_t* src) {
  SubboardBaseInfo out;
  out.title = coding::DecodeCounted(src + kTitle, kTitleCapacity);
  out.attrWord = coding::DecodeFixed16(src + kAttrWord);
  out.attrSet = coding::DecodeFixed32(src + kAttrSet);
  out.attrSet2 = coding::DecodeFixed32(src + kAttrSet2);
  out.attrFlag = src[kAttrFlag];
  out.attrText = coding::DecodeCounted(src + kAttrText, kAttrTextCapacity);
  out.attrByte = src[kAttrByte];
  return out;
}
