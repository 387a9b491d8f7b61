/*
 * Passes entries with a ready-made verdict to EmitTic and checks where its output goes. Capture
 * stands in for the announcement, the console and the index, and keeps what reaches each as text.
 * The totals and the three strings carry over from one call to the next, so the order of the steps
 * matters.
 */
#include "app/tic_emit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Every line by where it went.
class Capture : public TicSinks {
 public:
  void Announce(const std::string& line) override { announced += line + "\n"; }
  void Console(const std::string& line) override { shown += line + "\n"; }
  bool IsAnnounced(const std::string&) override { return false; }
  // Answering false plays a key that is already present; the key is noted first, so the attempt
  // shows in recorded as well.
  bool Record(const std::string& key, const std::string&) override {
    recorded += key + "\n";
    return key != "TWICE.ZIP";
  }
  std::string announced;
  std::string shown;
  std::string recorded;
};

// Only a file whose size was read is counted; every announced one is
// recorded, so that it is not announced again.
TEST(EmitTic, CountsTheSizedAndRecordsEveryAnnouncedFile) {
  Capture capture;
  std::string& announced = capture.announced;
  std::string& shown = capture.shown;
  const std::string& recorded = capture.recorded;
  // The start of 6,442,450,944 bytes and the added 5,368,709,120 are both beyond 32 bits, so a sum
  // kept in a narrower type would show.
  RunTotals totals{1, int64_t{3} << 31};

  TicEntry sized;
  sized.tic = {"FILES", "big.iso", "large"};
  sized.verdict = TicVerdict::kAnnounce;
  sized.key = "BIG.ISO";
  sized.sized = true;
  sized.size = int64_t{5} << 30;
  EmitTic(sized, capture, totals);
  EXPECT_EQ(totals.AnnouncedCount, 2);
  EXPECT_EQ(totals.AnnouncedBytes, (int64_t{3} << 31) + (int64_t{5} << 30));

  // The copy keeps the old size of 5 << 30 and just clears sized, so the totals would move if
  // EmitTic counted by size alone.
  TicEntry unsized = sized;
  unsized.tic.fileName = "twice.zip";
  unsized.key = "TWICE.ZIP";
  unsized.sized = false;
  EmitTic(unsized, capture, totals);
  EXPECT_EQ(totals.AnnouncedCount, 2);
  EXPECT_EQ(totals.AnnouncedBytes, (int64_t{3} << 31) + (int64_t{5} << 30));
  EXPECT_NE(announced.find("\\gy    File: \\yetwice.zip\\gy, \\wh<ERROR>\\gy bytes\n"),
            std::string::npos);
  // A key already present is said after the entry.
  const std::string tail = "  Length: <ERROR> bytes\n    Desc: large\n\nerror adding!\n";
  // Without this check a shorter output would make the subtraction below wrap around and substr
  // throw.
  ASSERT_GE(shown.size(), tail.size());
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
  EXPECT_EQ(recorded, "BIG.ISO\nTWICE.ZIP\n");

  // The other verdicts are one console line each, and nothing else.
  announced.clear();
  shown.clear();
  const std::pair<TicVerdict, const char*> lines[] = {
      {TicVerdict::kNotPlainName, "a\\b is not a plain file name -- skipped!\n"},
      {TicVerdict::kNotFound, "a\\b not found in any of the outbound directories!\n"},
      {TicVerdict::kAlreadyAnnounced, "a\\b  -- Allready hatched!\n"},
  };
  for (const auto& [verdict, line] : lines) {
    // Copied from an entry that was announced, key and size included, so the verdict alone must
    // keep it out of the announcement, the record and the totals.
    TicEntry e = sized;
    e.tic.fileName = "a\\b";
    e.verdict = verdict;
    shown.clear();
    EmitTic(e, capture, totals);
    EXPECT_EQ(shown, line);
  }
  EXPECT_EQ(announced, "");
  EXPECT_EQ(recorded, "BIG.ISO\nTWICE.ZIP\n");
  EXPECT_EQ(totals.AnnouncedCount, 2);
}

}  // namespace
