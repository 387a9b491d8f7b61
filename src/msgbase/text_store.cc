#include "msgbase/text_store.h"

#include <algorithm>
#include <cstring>

#include "msgbase/line_encoding.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "platform/console.h"

namespace {

struct Writer {
  SharedFile& file;
  bool showProgress;
  TextBlock block;
  int32_t first = 0;
  int32_t current = 0;  // the last full block written
  int32_t full = 0;
  bool failed = false;

  void Dot() {
    if (!showProgress) return;
    console::Write(".");
    console::Flush();
  }

  void Write(int32_t record) {
    uint8_t buf[text_block::kSize];
    EncodeTextBlock(block, buf);
    WriteRecord(file, record, buf);
  }

  void FlushIfFull() {
    if (block.length != text_block::kDataCapacity) return;
    current = AllocateRecord(file);
    if (first == 0) first = current;
    if (current != 0) {
      block.inUse = 1;
      block.nextBlock = PeekFreeRecord(file);
      Write(current);
      if (full % 3 == 0) Dot();
      ++full;
    }
    failed = failed || current == 0 || block.nextBlock == 0;
    block.length = 0;
  }

  void Append(const uint8_t* bytes, size_t count) {
    while (count > 0 && !failed) {
      size_t piece = std::min(count, text_block::kDataCapacity - block.length);
      std::memcpy(block.data.data() + block.length, bytes, piece);
      block.length = static_cast<uint8_t>(block.length + piece);
      bytes += piece;
      count -= piece;
      FlushIfFull();
    }
  }

  void Finish() {
    if (block.length != 0 && !failed) {
      block.nextBlock = 0;
      block.inUse = 1;
      int32_t n = AllocateRecord(file);
      if (first == 0) first = n;
      if (n != 0) Write(n);
      Dot();
    } else if (current != 0) {
      // The stream ended exactly with a full block, whose forward link
      // becomes the end of the chain.
      uint8_t buf[text_block::kSize];
      ReadRecord(file, current, buf);
      DecodeTextBlock(buf, &block);
      block.nextBlock = 0;
      Write(current);
    }
  }
};

}  // namespace

int32_t StoreText(MessageBase& base, MessageText& text, bool compress, bool showProgress) {
  SharedFile& file = base.textFile;
  if (!LockShared(file)) return 0;
  Writer w{file, showProgress, {}};
  for (int i = 1; i <= text.lineCount && !w.failed; ++i) {
    LineBlock& line = TextLine(text, i);
    if (compress) EncodeLine(line);
    w.Append(line.counted.get() + 1, line.length());
    // Room is certain: a block that became full was flushed just now.
    w.block.data[w.block.length] = text_block::kLineEnd;
    ++w.block.length;
    if (!w.failed) w.FlushIfFull();
  }
  w.Finish();
  UnlockShared(file);
  return w.first;
}
