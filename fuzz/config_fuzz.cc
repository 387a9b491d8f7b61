// KORRIDAN.CFG of any bytes: reading it never ends the run, and the result
// is what the lines of the file give one by one. The lines are cut here by
// the text file rules (CR LF, lone LF, lone CR, Ctrl-Z ends the file, 255
// characters kept) independently of the reader, so that a line lost or
// split at a buffer boundary shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/text_lines.h"
#include "fuzz_support.h"

namespace {

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = data[i];
    if (c == 26) break;
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    open = true;
    if (line.size() < 255) line.push_back(static_cast<char>(c));
  }
  if (open) lines.push_back(line);
  return lines;
}

bool Trimmed(const std::string& s) {
  return s.empty() || (s.front() != ' ' && s.back() != ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Session session;
  fuzz_support::WriteScratchFile(kConfigFileName, data, size);
  AnnouncerConfig got;
  auto end = fuzz_support::Guarded([&] { got = ReadAnnouncerConfig(); });
  FUZZ_CHECK_MSG(!end, "reading an existing configuration ended the run");

  AnnouncerConfig expected;
  std::vector<std::string> lines = Lines(data, size);
  // An editor's byte-order mark before the first keyword is skipped.
  if (!lines.empty()) lines.front() = WithoutByteOrderMark(lines.front());
  for (const std::string& line : lines) ApplyConfigLine(expected, line);

  FUZZ_CHECK(got.outboundCount <= got.outboundDirs.size());
  FUZZ_CHECK(got.subCount <= got.subNames.size());
  FUZZ_CHECK(got.outboundCount == expected.outboundCount);
  FUZZ_CHECK(got.subCount == expected.subCount);
  FUZZ_CHECK(got.outboundDirs == expected.outboundDirs);
  FUZZ_CHECK(got.subNames == expected.subNames);
  FUZZ_CHECK(got.ticDir == expected.ticDir);
  FUZZ_CHECK(got.posterName == expected.posterName);
  FUZZ_CHECK(got.extraText == expected.extraText);
  FUZZ_CHECK(got.netName == expected.netName);
  FUZZ_CHECK(got.drives.size() == expected.drives.size() && got.drives.size() <= 26);
  for (size_t i = 0; i < got.subNames.size(); ++i) {
    FUZZ_CHECK(got.subNames[i].size() <= 8);
    FUZZ_CHECK(Trimmed(got.subNames[i]) || got.subNames[i].size() == 8);
  }
  for (const std::string& dir : got.outboundDirs) {
    FUZZ_CHECK(dir.size() <= 255 && Trimmed(dir));
  }
  FUZZ_CHECK(Trimmed(got.ticDir) && Trimmed(got.posterName) && Trimmed(got.extraText));
  return 0;
}
