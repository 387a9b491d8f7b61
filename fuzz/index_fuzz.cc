// The hatched-file index on any bytes, with lookups and insertions.
//
// Input: a count byte k (taken mod 8), k keys (a length byte, then that
// many bytes), and the rest is the file Korridan.DAT (none when empty).
//
// Checked for every input: no crash and no hang (the index ends the run
// on damage its check at open finds, and never writes into such a file).
// For a file that passes it: the run does not end; an insertion succeeds
// exactly when the key was absent, and the key is found after it; the file
// still passes; and the lookups answered from the in-memory mirror leave
// the same bytes as the plain descent, over a view of the file and over
// its nodes read into memory alike. For a file that the whole-file check
// finds sound, besides: it stays sound and holds the keys it held plus the
// new ones.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "index/hatch_index.h"
#include "index/index_check.h"
#include "index/index_format.h"
#include "index/index_mirror.h"
#include "index/link_check.h"
#include "platform/dos.h"

namespace {

constexpr const char* kFile = "Korridan.DAT";

struct Outcome {
  std::optional<fuzz_support::RunEnd> end;
  std::vector<bool> inserted;
  bool capped = false;
  std::string bytes;  // the file afterwards
};

std::set<std::string> Keys(const std::string& bytes) {
  index_file::IndexSurvey survey = index_file::SurveyIndex(bytes);
  std::set<std::string> keys;
  for (int32_t n : survey.inOrder) {
    keys.insert(std::string(index_file::NodeKey(index_file::ImageNode(survey.image, n))));
  }
  return keys;
}

int NoView(dos::Handle, int64_t, const uint8_t** out) {
  *out = nullptr;
  return 8;
}

Outcome Run(const std::string& image, bool haveFile, const std::vector<std::string>& keys,
            bool mirror, bool sound, bool view = true) {
  fuzz_support::Session session;
  if (haveFile) fuzz_support::WriteScratchFile(kFile, image);
  index_file::SetMirrorEnabled(mirror);
  if (!view) dos::calls.map = &NoView;
  Outcome out;
  HatchIndex ix;
  out.end = fuzz_support::Guarded([&] {
    ix = OpenIndex(kFile, 0);
    for (const std::string& key : keys) {
      bool present = FindKey(ix, key) > 0;
      // The payload as the run hands it: the name as a counted string.
      std::string payload = static_cast<char>(key.size()) + key;
      bool added = InsertKey(ix, key, payload);
      out.inserted.push_back(added);
      if (sound) {
        FUZZ_CHECK_MSG(added != present, "insertion and lookup disagree");
        FUZZ_CHECK_MSG(FindKey(ix, key) > 0, "an inserted key is not found");
      }
    }
    KeepIndexChanges(ix);
    CloseIndex(ix);
  });
  out.capped = fuzz_support::WriteWasCapped();
  index_file::SetMirrorEnabled(true);
  ix = HatchIndex();  // closes what an ended run left open
  dos::calls.map = dos::NativeCalls().map;
  out.bytes = fuzz_support::ReadScratchFile(kFile);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  std::vector<std::string> keys;
  if (at < size) {
    int count = data[at++] % 8;
    for (int i = 0; i < count && at < size; ++i) {
      size_t len = data[at++];
      if (len > size - at) len = size - at;
      keys.emplace_back(reinterpret_cast<const char*>(data + at), len);
      at += len;
    }
  }
  std::string image(reinterpret_cast<const char*>(data + at), size - at);
  bool haveFile = !image.empty();
  bool sound = !haveFile || index_file::CheckLinksOfFile(image).empty();
  bool whole = !haveFile || CheckIndexFile(image).empty();
  FUZZ_CHECK_MSG(sound || !whole, "the run refuses what the whole-file check calls sound");

  if (!sound) {
    // What the check calls damaged is never written into.
    for (bool view : {true, false}) {
      Outcome damaged = Run(image, haveFile, keys, true, false, view);
      FUZZ_CHECK_MSG(damaged.bytes == image, "a damaged index was written into");
    }
    return 0;
  }
  Outcome disk = Run(image, haveFile, keys, false, true);

  // A huge payload size in a sound header may ask for more than the
  // scratch disk holds; that ends the run as a full disk does.
  if (disk.end && disk.capped && disk.end->code == 101) return 0;
  FUZZ_CHECK_MSG(!disk.end, "a sound index ended the run with " + std::to_string(disk.end->code));
  std::string linkFault = index_file::CheckLinksOfFile(disk.bytes);
  FUZZ_CHECK_MSG(linkFault.empty(), "an index the run may use became damaged: " + linkFault);
  if (whole) {
    std::vector<std::string> faults = CheckIndexFile(disk.bytes);
    FUZZ_CHECK_MSG(faults.empty(), "a sound index became damaged: " + faults.front());
    std::set<std::string> expected = haveFile ? Keys(image) : std::set<std::string>{};
    for (const std::string& key : keys) expected.insert(std::string(index_file::CutKey(key)));
    FUZZ_CHECK_MSG(Keys(disk.bytes) == expected, "the keys after the insertions differ");
  }

  for (bool view : {true, false}) {
    Outcome mirrored = Run(image, haveFile, keys, true, true, view);
    FUZZ_CHECK(!mirrored.end);
    FUZZ_CHECK(mirrored.inserted == disk.inserted);
    FUZZ_CHECK_MSG(mirrored.bytes == disk.bytes, "the mirror and the plain descent wrote differently");
  }
  return 0;
}
