#include "msgbase/text_store.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "msgbase/line_encoding.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "platform/console.h"
#include "util/coding.h"

namespace {

// The stream cut into encoded blocks. One block buffer serves them all, as
// in the host's own writer: a last block that is not full carries, beyond
// its length, the bytes of the block before it.
struct Cutter {
  TextBlock block;
  std::vector<uint8_t> blocks;
  int32_t full = 0;
  bool partial = false;

  void Cut() {
    block.inUse = 1;
    block.nextBlock = 0;
    blocks.resize(blocks.size() + text_block::kSize);
    EncodeTextBlock(block, blocks.data() + blocks.size() - text_block::kSize);
    block.length = 0;
  }

  void CutIfFull() {
    if (block.length != text_block::kDataCapacity) return;
    Cut();
    ++full;
  }

  void Append(const uint8_t* bytes, size_t count) {
    while (count > 0) {
      size_t piece = std::min(count, text_block::kDataCapacity - block.length);
      std::memcpy(block.data.data() + block.length, bytes, piece);
      block.length = static_cast<uint8_t>(block.length + piece);
      bytes += piece;
      count -= piece;
      CutIfFull();
    }
  }

  void Finish() {
    if (block.length == 0) return;
    Cut();
    partial = true;
  }

  int32_t Count() const { return static_cast<int32_t>(blocks.size() / text_block::kSize); }
};

}  // namespace

int32_t StoreText(MessageBase& base, MessageText& text, bool compress, bool showProgress) {
  SharedFile& file = base.textFile;
  if (!LockShared(file)) return 0;
  Cutter c;
  for (int i = 1; i <= text.lineCount; ++i) {
    LineBlock& line = TextLine(text, i);
    if (compress) EncodeLine(line);
    c.Append(line.counted.get() + 1, line.length());
    // Room is certain: a block that became full was cut just now.
    c.block.data[c.block.length] = text_block::kLineEnd;
    ++c.block.length;
    c.CutIfFull();
  }
  c.Finish();
  RecordBatch batch;
  if (c.Count() == 0 || !PlanRecords(file, c.Count(), &batch)) {
    UnlockShared(file);
    return 0;
  }
  // Each block leads to the record taken after its own; the last to none.
  for (size_t i = 0; i + 1 < batch.records.size(); ++i) {
    coding::EncodeInt32(c.blocks.data() + i * text_block::kSize + text_block::kNextBlock,
                        batch.records[i + 1]);
  }
  TakeRecords(file, batch, c.blocks.data());
  if (showProgress) {
    console::Write(std::string(static_cast<size_t>((c.full + 2) / 3 + (c.partial ? 1 : 0)), '.'));
    console::Flush();
  }
  UnlockShared(file);
  return batch.records.front();
}
