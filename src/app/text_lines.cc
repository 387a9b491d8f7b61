#include "app/text_lines.h"

#include <algorithm>

#include "platform/dos.h"

namespace {

// Read as dos::TextReader reads: blocks of this size, a short one ending
// the file, so that a small file takes one read.
constexpr size_t kBlock = 4096;
constexpr char kCtrlZ = 26;

}  // namespace

// The lines as dos::TextReader gives them (CR LF, a lone LF or a lone CR
// end a line, a Ctrl-Z ends the file), a span of a block at a time rather
// than a byte at a time: a run reads every TIC file through here.
int ReadTextLines(const std::string& path, LineTaker take, void* context, size_t limit) {
  dos::Handle h = dos::kNoHandle;
  if (int e = dos::Open(path, dos::Access::kReadListed, &h); e != 0) return e;
  char block[kBlock];
  size_t at = 0;
  size_t size = 0;
  int64_t pos = 0;
  bool drained = false;
  bool ended = false;
  int error = 0;
  // A byte is ready at `at`; false at the end, at a Ctrl-Z or on an error.
  auto more = [&]() {
    if (ended) return false;
    if (at == size) {
      if (drained) {
        ended = true;
        return false;
      }
      size_t got = 0;
      if (int e = dos::Read(h, pos, block, kBlock, &got); e != 0) {
        error = e;
        got = 0;
      }
      pos += static_cast<int64_t>(got);
      at = 0;
      size = got;
      drained = got < kBlock;
      if (size == 0) {
        ended = true;
        return false;
      }
    }
    if (block[at] == kCtrlZ) {
      ended = true;
      return false;
    }
    return true;
  };
  std::string line;
  while (more()) {
    line.clear();
    while (more()) {
      const char* from = block + at;
      const char* end = std::find_if(from, static_cast<const char*>(block + size), [](char c) {
        return c == '\n' || c == '\r' || c == kCtrlZ;
      });
      size_t span = static_cast<size_t>(end - from);
      if (line.size() < limit) line.append(from, std::min(span, limit - line.size()));
      at += span;
      // The line goes on in the next block, or ends at a Ctrl-Z.
      if (at == size || block[at] == kCtrlZ) continue;
      char c = block[at++];
      if (c == '\r' && more() && block[at] == '\n') ++at;
      break;
    }
    if (error != 0) break;
    if (!take(context, line)) break;
  }
  if (error != 0) {
    dos::Close(h);
    return error;
  }
  return dos::Close(h);
}

std::string WithoutByteOrderMark(const std::string& line) {
  return line.rfind("\xEF\xBB\xBF", 0) == 0 ? line.substr(3) : line;
}
