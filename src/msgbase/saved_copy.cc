#include "msgbase/saved_copy.h"

#include <algorithm>
#include <string>

#include "msgbase/line_encoding.h"
#include "msgbase/save_message.h"
#include "msgbase/text_block.h"
#include "platform/console.h"

namespace {

// Numbers handed out after the committed one that are looked at: other
// nodes rarely post this many between a stop and the next run.
constexpr int32_t kNumbersLooked = 100000;

// The stream a save stores: each line, encoded when the base asks for it,
// followed by the line end.
std::string StoredStream(const MessageText& text, bool compress) {
  std::string s;
  for (int i = 1; i <= text.lineCount; ++i) {
    const LineBlock& line = TextLine(text, i);
    uint8_t counted[kMaxLineLength + 1];
    counted[0] = line.length();
    std::copy_n(line.counted.get() + 1, line.length(), counted + 1);
    if (compress) EncodeLine(counted);
    s.append(reinterpret_cast<const char*>(counted + 1), counted[0]);
    s += static_cast<char>(text_block::kLineEnd);
  }
  return s;
}

// Whether the chain from `first` holds exactly `stream`; bounded by the
// stream's length, so that a damaged chain ends the comparison.
bool ChainHolds(MessageBase& base, int32_t first, const std::string& stream) {
  SharedFile& f = base.textFile;
  const int32_t known = KnownRecordCount(f);
  size_t at = 0;
  int32_t block = first;
  uint8_t buf[text_block::kSize];
  while (block != 0) {
    if (block < 1 || block > known || at >= stream.size()) return false;
    ReadRecord(f, block, buf);
    TextBlock b;
    DecodeTextBlock(buf, &b);
    if (b.inUse != 1 || b.length == 0 || stream.size() - at < b.length ||
        stream.compare(at, b.length, reinterpret_cast<const char*>(b.data.data()), b.length) != 0) {
      return false;
    }
    at += b.length;
    block = b.nextBlock;
  }
  return at == stream.size();
}

}  // namespace

int32_t FindSavedCopy(MessageBase& base, int32_t committed, const MessageHeader& want,
                      const MessageText& text) {
  if (!LockShared(base.headerFile)) return -1;
  if (!LockShared(base.textFile)) {
    UnlockShared(base.headerFile);
    return -1;
  }
  ReadBaseInfo(base);
  if (int32_t completed = CompleteCutShortSave(base)) {
    console::Note(base.headerFile.file.path + ": message " + std::to_string(completed) +
                  ", which a save cut short had left half linked, linked in full");
  }
  const std::string stream = StoredStream(text, base.info.compressText != 0);
  int32_t found = 0;
  const int32_t last = base.info.highestNumber;
  for (int32_t n = std::max(committed, 0) + 1; n <= last && n - committed <= kNumbersLooked;
       ++n) {
    MessageHeader h;
    if (FindHeader(base, BaseIndex::NumberIndex, n, &h) == 0) continue;
    if (h.fromName != want.fromName || h.toName != want.toName || h.subject != want.subject) {
      continue;
    }
    if (ChainHolds(base, h.firstBlock, stream)) {
      found = n;
      break;
    }
  }
  UnlockShared(base.textFile);
  UnlockShared(base.headerFile);
  return found;
}
