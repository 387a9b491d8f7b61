// A run's view of the pending file at its start: what it warns about.
#include "app/pending_run.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

using namespace pending_file;

Part OnePart(const void*, size_t, size_t) { return {"1 File(s) Hatched.", {"a line"}}; }

class PendingRunStart : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    console::SetNoteCapture(&notes_);
  }
  // `count` announcements, each pending for FILES, one also for GENERAL.
  void Pending(int count) {
    PendingSet set;
    for (int i = 0; i < count; ++i) {
      NewAnnouncement a;
      a.day = 19950615;
      a.from = "Hatch Robot";
      a.to = "ALL";
      a.names = {"F" + std::to_string(i) + ".ZIP"};
      a.deliveries = {{"FILES", 1, {0}, 1}};
      if (i == 0) a.deliveries.push_back({"GENERAL", 1, {0}, 1});
      Rewrite(kFileName, kAsideName, &set, &a, &OnePart, nullptr);
    }
    Close(&set);
  }
  testing_support::ScratchDir dir_;
  std::string notes_;
};

// Past 20 announcements for one subboard every run says so, and where to
// look; at 20 it does not.
TEST_F(PendingRunStart, ManyAnnouncementsPendingForOneSubboardAreNamed) {
  Pending(20);
  PendingRun run;
  OpenPending(run);
  EXPECT_EQ(notes_, "");
  EXPECT_EQ(NamesNotKept(run).size(), 20u);
  EXPECT_TRUE(FinishPending(run));
  Close(&run.set);
  notes_.clear();

  Pending(21);
  OpenPending(run);
  EXPECT_EQ(notes_.substr(0, notes_.find('\n') + 1),
            "korridan: subboard FILES has 21 announcements pending; `korridan-inspect pending` "
            "lists them\n");
  EXPECT_TRUE(HasEarlier(run));
  Close(&run.set);
}

}  // namespace
