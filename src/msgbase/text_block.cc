/*
 * Translates between a block's 256-byte record and its struct, one block at a time; following or
 * linking the chain is left to the callers.
 */
#include "msgbase/text_block.h"

#include <cstring>

#include "util/coding.h"

using namespace text_block;

void DecodeTextBlock(const uint8_t* src, TextBlock* out) {
  out->inUse = src[kInUse];
  out->length = src[kData];
  std::memcpy(out->data.data(), src + kData + 1, kDataCapacity);
  out->nextBlock = coding::DecodeInt32(src + kNextBlock);
}

void EncodeTextBlock(const TextBlock& b, uint8_t* dst) {
  dst[kInUse] = b.inUse;
  dst[kData] = b.length;
  // Copies all 250 bytes whatever the length, so a short last block keeps the leftovers its caller
  // had there.
  std::memcpy(dst + kData + 1, b.data.data(), kDataCapacity);
  coding::EncodeInt32(dst + kNextBlock, b.nextBlock);
}
