// A TIC file of any bytes through the entry processing of a run: the
// real announcement file, index and outbound directory. Checked: the
// processing never ends the run over a readable TIC; the description is
// cut into lines of at most 50 characters that give it back whole; a file
// that was announced is in the index and is "Allready hatched" the second
// time, uncounted. Read as UTF-8 (CHARSET UTF-8), Area and Desc hold one
// byte a character and no control byte, File is as without it, and the
// description is cut the same way; every value read survives the way to
// UTF-8 and back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/config.h"
#include "app/run.h"
#include "app/tic_emit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "platform/text_file.h"
#include "app/tic_entry.h"
#include "fuzz_support.h"
#include "index/hatch_index.h"
#include "index/index_format.h"
#include "util/strings.h"

namespace {

// The outbound directory's files, laid out once: sizes of several widths
// and names that a key must be cut for or that hold a blank.
void LayOutbound() {
  fuzz_support::WriteScratchFile("OUT/FILE.ZIP", std::string(1234, 'z'));
  fuzz_support::WriteScratchFile("OUT/EMPTY.TXT", "");
  fuzz_support::WriteScratchFile("OUT/readme.1st", "read me\r\n");
  fuzz_support::WriteScratchFile("OUT/A_NAME_OF_FORTY_CHARACTERS_OR_SO_1.ZIP", "x");
  fuzz_support::WriteScratchFile("OUT/A_NAME_OF_FORTY_CHARACTERS_OR_SO_2.ZIP", "y");
  fuzz_support::WriteScratchFile("OUT/TWO WORDS.ARJ", "ab");
}

// The run's own sinks, over this target's announcement file and index.
class FuzzSinks final : public TicSinks {
 public:
  void Announce(const std::string& line) override { rt::IoCheck(announcement.WriteLine(line)); }
  void Console(const std::string& line) override { console::WriteLine(line); }
  bool IsAnnounced(const std::string& key) override { return FindKey(index, key) > 0; }
  bool Record(const std::string& key, const std::string& payload) override {
    return InsertKey(index, key, payload);
  }
  dos::TextWriter announcement;
  HatchIndex index;
};
FuzzSinks sinks;

void CheckPieces(const std::string& desc) {
  std::string pieces[6];
  DescriptionPieces(desc, pieces);
  size_t pos = 0;
  for (int k = 0; k < 6; ++k) {
    const std::string& p = pieces[k];
    if (k < 5) FUZZ_CHECK_MSG(p.size() <= 50, "piece " + std::to_string(k) + " too long");
    FUZZ_CHECK_MSG(desc.compare(pos, p.size(), p) == 0, "piece " + std::to_string(k) + " differs");
    pos += p.size();
    // Piece k was cut when anything follows it (a cut piece may itself
    // come out empty when its only early blank is its first character).
    bool cut = false;
    for (int j = k + 1; j < 6; ++j) cut = cut || !pieces[j].empty();
    if (cut && p.size() < 50) {
      // The cut fell on a blank, which belongs to neither side.
      FUZZ_CHECK(pos < desc.size() && desc[pos] == ' ');
      ++pos;
    }
  }
  FUZZ_CHECK_MSG(pos == desc.size(), "the pieces do not cover the description");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Session session({"OUT"});
  static bool laidOut = false;
  if (!laidOut) LayOutbound();
  laidOut = true;
  fuzz_support::WriteScratchFile("TIC/IN.TIC", data, size);

  AnnouncerConfig config;
  config.outboundCount = 1;
  config.outboundDirs[0] = "OUT\\";
  RunTotals totals;
  dos::DirEntry entry;
  entry.name = "IN.TIC";

  std::string firstConsole;
  uint16_t firstCount = 0;
  TicRecord tic;
  TicRecord utf8;
  auto end = fuzz_support::Guarded([&] {
    FUZZ_CHECK(sinks.announcement.Create(kAnnouncementFileName) == 0);
    sinks.index = OpenIndex(kIndexFileName, 0);
    ProcessTicWith(entry, "TIC\\", config, sinks, totals);
    firstConsole = session.console();
    firstCount = totals.AnnouncedCount;
    ProcessTicWith(entry, "TIC\\", config, sinks, totals);
    tic = ReadTic("TIC\\IN.TIC");
    utf8 = ReadTic("TIC\\IN.TIC", true);
  });
  FUZZ_CHECK_MSG(!end, "processing a readable TIC ended the run with " +
                           std::to_string(end ? end->code : 0));

  FUZZ_CHECK(firstConsole.rfind("Processing TIC\\IN.TIC", 0) == 0);
  FUZZ_CHECK(firstCount <= 1);
  FUZZ_CHECK_MSG(totals.AnnouncedCount == firstCount, "a file was counted twice");
  bool entered = firstConsole.find("\n    Area: ") != std::string::npos;
  if (entered) {
    std::string second = session.console().substr(firstConsole.size());
    FUZZ_CHECK_MSG(second.find("  -- Allready hatched!") != std::string::npos,
                   "an announced file was announced again");
    FUZZ_CHECK(FindKey(sinks.index, UpperCase(tic.fileName)) > 0);
  } else {
    FUZZ_CHECK(firstCount == 0);
  }
  CheckPieces(tic.desc);

  FUZZ_CHECK_MSG(utf8.fileName == tic.fileName, "CHARSET UTF-8 changed the File value");
  for (const std::string* value : {&utf8.area, &utf8.desc}) {
    for (char c : *value) {
      auto b = static_cast<unsigned char>(c);
      FUZZ_CHECK_MSG(b >= 32 && b != 127, "a control byte after CHARSET UTF-8");
    }
  }
  FUZZ_CHECK(utf8.area.size() <= tic.area.size() && utf8.desc.size() <= tic.desc.size());
  CheckPieces(utf8.desc);
  for (const std::string* value : {&tic.area, &tic.fileName, &tic.desc, &utf8.desc}) {
    FUZZ_CHECK_MSG(Utf8ToCp437(Cp437ToUtf8(*value)) == *value, "lost on the way to UTF-8");
  }

  auto closing = fuzz_support::Guarded([] {
    CloseIndex(sinks.index);
    FUZZ_CHECK(sinks.announcement.Close() == 0);
  });
  FUZZ_CHECK(!closing);
  return 0;
}
