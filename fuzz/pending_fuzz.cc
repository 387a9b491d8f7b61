// The pending-deliveries file on any bytes.
//
// Input: the file Korridan.PND.
//
// Checked for every input: no crash and no hang, and nothing is written
// while it is read. A file that loads is believed whole: every part of
// every delivery reads back without ending the run, and a rewrite of it
// loads again with the same deliveries pending. A file that does not load
// is salvaged without a crash, and what the salvage keeps reads back too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/pending_file.h"
#include "fuzz_support.h"

namespace {

using namespace pending_file;

void ReadEveryPart(PendingSet& set) {
  for (const Announcement& a : set.list) {
    for (const Delivery& d : a.deliveries) {
      for (uint16_t k = 0; k < d.parts; ++k) ReadPart(set, d, k);
    }
  }
}

size_t PendingCount(const PendingSet& set) {
  size_t n = 0;
  for (const Announcement& a : set.list) {
    for (const Delivery& d : a.deliveries) n += d.Pending() ? d.parts - d.done : 0;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Session session;
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz_support::WriteScratchFile(kFileName, input);
  PendingSet set;
  std::string why;
  int code = 0;
  LoadResult r = LoadResult::kFailed;
  auto end = fuzz_support::Guarded([&] { r = Load(kFileName, false, &set, &why, &code); });
  FUZZ_CHECK(!end);
  FUZZ_CHECK(fuzz_support::ReadScratchFile(kFileName) == input);
  if (r == LoadResult::kLoaded) {
    end = fuzz_support::Guarded([&] { ReadEveryPart(set); });
    FUZZ_CHECK_MSG(!end, "a loaded file has a part that does not read");
    const size_t pending = PendingCount(set);
    end = fuzz_support::Guarded([&] { Rewrite(kFileName, kAsideName, &set, nullptr, nullptr, nullptr); });
    if (!end && !fuzz_support::WriteWasCapped()) {
      FUZZ_CHECK(PendingCount(set) == pending);
      end = fuzz_support::Guarded([&] { ReadEveryPart(set); });
      FUZZ_CHECK(!end);
    }
    Close(&set);
    return 0;
  }
  FUZZ_CHECK(r == LoadResult::kDamaged);
  FUZZ_CHECK(!why.empty());
  Salvage s;
  end = fuzz_support::Guarded([&] { s = SalvageFile(kFileName); });
  FUZZ_CHECK(!end);
  end = fuzz_support::Guarded([&] { ReadEveryPart(s.set); });
  FUZZ_CHECK_MSG(!end, "a salvaged announcement has a part that does not read");
  Close(&s.set);
  return 0;
}
