// EncodeLine on any line of up to 255 bytes, read back by the line
// decoder. Checked: the encoding never grows the line and
// stays within the line's own bytes; the decoder always finds a reading
// that encodes to the stored bytes again (the line itself is one); and it
// finds the line itself wherever the stored form has no second reading.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "msgbase/line_decoding.h"
#include "msgbase/line_encoding.h"

namespace {

std::string Encode(const std::string& line) {
  // Exactly the counted string's bytes, so that a read or write past its
  // end is caught.
  auto counted = std::make_unique<uint8_t[]>(line.size() + 1);
  counted[0] = static_cast<uint8_t>(line.size());
  std::memcpy(counted.get() + 1, line.data(), line.size());
  EncodeLine(counted.get());
  FUZZ_CHECK_MSG(counted[0] <= line.size(), "the encoding grew the line");
  return std::string(reinterpret_cast<const char*>(counted.get() + 1), counted[0]);
}

// The places where two lines encode alike: a literal run marker (byte 1);
// a first byte that reads as a flag; runs whose length byte the space
// stage folds (32) or reads as a folded space (128 and more); bytes above
// 127, which stop the space stage and so read like folded spaces.
bool MayBeAmbiguous(const std::string& line) {
  if (line.empty()) return false;
  uint8_t first = static_cast<uint8_t>(line[0]);
  if (first == 2 || first == 4 || first == 6) return true;
  for (size_t i = 0; i < line.size();) {
    uint8_t c = static_cast<uint8_t>(line[i]);
    if (c == 1 || c >= 128) return true;
    size_t j = i;
    while (j < line.size() && line[j] == line[i]) ++j;
    size_t run = j - i;
    if (run == 32 || run >= 128) return true;
    i = j;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 255) size = 255;
  std::string line(reinterpret_cast<const char*>(data), size);
  std::string stored = Encode(line);

  bool exact = false;
  std::string decoded = DecodeStoredLine(stored, &exact);
  FUZZ_CHECK_MSG(exact, "no reading of the stored line encodes to it again");
  FUZZ_CHECK_MSG(Encode(decoded) == stored, "the reading taken does not encode to the stored line");
  if (!MayBeAmbiguous(line)) {
    FUZZ_CHECK_MSG(decoded == line, "a stored line with one reading came back changed");
  }
  return 0;
}
