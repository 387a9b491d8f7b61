/*
 * Runs multitasker detection, yielding and the timed pause against a fake machine. The probe
 * functions and DOS clock calls all read one Machine through the pointer m, and each probe call
 * adds a letter to its log, so a test can check both the answer and the exact order of questions.
 * Tests set the machine up, detect, choose a wait method and then pause, in that order, because
 * detection puts the wait method back to 0. Clock readings advance by themselves, so no test waits
 * in real time.
 */
#include "share/multitasker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <string>
#include <vector>

#include "support/dos_fixture.h"

namespace {

// What the fake machine answers and what it was asked.
struct Machine {
  // The defaults describe plain DOS: no detection test succeeds on them, and a case changes only
  // what it needs.
  uint8_t desqView = 0xFF;
  uint8_t windowsEnhanced = 0x00;
  uint8_t dosMajor = 3;
  uint16_t windowsStandard = 0x4680;
  std::vector<uint8_t> doubleDos{0};  // successive answers of E4h
  size_t doubleDosCalls = 0;
  // 0x80 means that the release call is unsupported, 0x00 that it worked.
  uint8_t vmRelease = 0x80;
  // Capitals stand for detection and status calls, small letters for ways of giving the processor
  // away. Clock readings leave no letter.
  std::string log;  // one letter per call

  // Clocks: each reading advances by `step`.
  uint16_t biosLow = 0;
  uint16_t biosStep = 1;
  std::vector<uint16_t> biosScript;  // readings used before stepping
  // Counted from 0, so 3 means the fourth reading; the default is never reached.
  size_t midnightAt = SIZE_MAX;      // reading index that carries the signal
  size_t biosReads = 0;
  int hundredths = 0;
  int hundredthsStep = 1;
  uint32_t ticks = 0;
  uint32_t ticksStep = 1;
  std::vector<uint32_t> ticksScript;
  size_t ticksReads = 0;
  dos::Date date;
  // Dates set are only collected here. The date that getDate answers stays as the test left it.
  std::vector<dos::Date> setDates;
};

// The probe lambdas capture nothing, so they find the current test's machine through this pointer.
Machine* m = nullptr;

MultitaskerProbe FakeProbe() {
  MultitaskerProbe p;
  p.desqViewTest = [] { m->log += 'D'; return m->desqView; };
  p.windowsEnhancedTest = [] { m->log += 'W'; return m->windowsEnhanced; };
  p.dosMajorVersion = [] { m->log += 'O'; return m->dosMajor; };
  p.windowsStandardTest = [] { m->log += 'S'; return m->windowsStandard; };
  p.doubleDosTest = [] {
    m->log += 'E';
    // The last answer repeats once the list is used up: {1, 2} gives 1, 2, 2 and so on. The list
    // must hold at least one answer, or size() - 1 would wrap.
    size_t i = std::min(m->doubleDosCalls++, m->doubleDos.size() - 1);
    return m->doubleDos[i];
  };
  p.doubleDosResume = [] { m->log += 'R'; };
  p.desqViewPause = [] { m->log += 'p'; };
  p.doubleDosGiveSlice = [] { m->log += 'g'; };
  p.vmRelease = [] { m->log += 'v'; return m->vmRelease; };
  p.dosIdle = [] { m->log += 'i'; };
  p.biosClock = [](uint8_t* midnight) -> uint16_t {
    size_t i = m->biosReads++;
    *midnight = i == m->midnightAt ? 1 : 0;
    // Scripted readings leave biosLow alone, so stepping starts from its set value when the script
    // ends.
    if (i < m->biosScript.size()) return m->biosScript[i];
    // The cast keeps the count to 16 bits, so 0xFFFF is followed by 0 as in the low word of the
    // BIOS count.
    m->biosLow = static_cast<uint16_t>(m->biosLow + m->biosStep);
    return m->biosLow;
  };
  return p;
}

class MultitaskerTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    m = &machine_;
    SetMultitaskerProbe(FakeProbe());
    dos::calls.getTime = [](dos::Time* t) {
      // The clock steps before it answers, so the first reading is already one step past the value
      // a test sets.
      m->hundredths = (m->hundredths + m->hundredthsStep) % 100;
      t->hundredths = m->hundredths;
    };
    dos::calls.ticks = []() -> uint32_t {
      size_t i = m->ticksReads++;
      if (i < m->ticksScript.size()) return m->ticksScript[i];
      m->ticks += m->ticksStep;
      return m->ticks;
    };
    dos::calls.getDate = [](dos::Date* d) { *d = m->date; };
    dos::calls.setDate = [](const dos::Date& d) { m->setDates.push_back(d); };
  }
  void TearDown() override {
    DosTest::TearDown();
    m = nullptr;
  }
  // Under enhanced Windows every yield is one successful 1680h call.
  void DetectWindows() {
    machine_.windowsEnhanced = 0x03;
    machine_.vmRelease = 0x00;
    DetectMultitasker();
    // The letters of detection are removed, so that the log holds only what the pause does.
    machine_.log.clear();
  }
  size_t Yields() const { return static_cast<size_t>(std::count(machine_.log.begin(), machine_.log.end(), 'v')); }
  Machine machine_;
};

TEST_F(MultitaskerTest, FirstTestThatSucceedsDecidesAndLaterTestsAreNotMade) {
  struct Case {
    const char* what;
    uint8_t desqView, windowsEnhanced, dosMajor;
    uint16_t windowsStandard;
    uint8_t doubleDos;
    MultitaskerKind kind;
    // Letters in the order asked. The second E for DoubleDOS is its status being read once the
    // test has succeeded.
    const char* asked;
  } cases[] = {
      {"plain DOS", 0xFF, 0x00, 3, 0x4680, 0, MultitaskerKind::None, "DWOSE"},
      {"DESQview hides Windows", 0x01, 0x03, 3, 0x0000, 0, MultitaskerKind::DesqView, "D"},
      {"enhanced Windows", 0xFF, 0x03, 3, 0x0000, 1, MultitaskerKind::WindowsEnhanced, "DW"},
      {"1600h answering 80h is no Windows", 0xFF, 0x80, 3, 0x4680, 0, MultitaskerKind::None,
       "DWOSE"},
      {"OS/2", 0xFF, 0x00, 20, 0x0000, 0, MultitaskerKind::Os2, "DWO"},
      {"standard Windows", 0xFF, 0x00, 5, 0x0000, 1, MultitaskerKind::WindowsStandard, "DWOS"},
      {"DoubleDOS", 0xFF, 0x00, 3, 0x1234, 1, MultitaskerKind::DoubleDos, "DWOSEE"},
  };
  for (const Case& c : cases) {
    // The object is overwritten in place, so m stays valid.
    machine_ = Machine{};
    machine_.desqView = c.desqView;
    machine_.windowsEnhanced = c.windowsEnhanced;
    machine_.dosMajor = c.dosMajor;
    machine_.windowsStandard = c.windowsStandard;
    machine_.doubleDos = {c.doubleDos};
    DetectMultitasker();
    EXPECT_EQ(CurrentMultitasker(), c.kind) << c.what;
    EXPECT_EQ(machine_.log, c.asked) << c.what;
    // After each detection the 1680h call is due to be tried again and the wait method is 0.
    EXPECT_TRUE(TryVmRelease());
    EXPECT_EQ(WaitMethod(), 0);
  }
}

TEST_F(MultitaskerTest, DoubleDosStatusTwoIsAnsweredOnce) {
  // The first answer selects DoubleDOS; the second is the status 2, which is met with a single
  // resume call, the R in the log.
  machine_.doubleDos = {1, 2};
  DetectMultitasker();
  EXPECT_EQ(CurrentMultitasker(), MultitaskerKind::DoubleDos);
  EXPECT_EQ(DoubleDosStatus(), 2);
  EXPECT_EQ(machine_.log, "DWOSEER");
}

TEST_F(MultitaskerTest, EachKindGivesTheProcessorAwayItsOwnWay) {
  struct Case {
    const char* what;
    uint8_t desqView, windowsEnhanced, doubleDos, vmRelease;
    const char* threeYields;
  } cases[] = {
      // Plain DOS: 1680h once, found unsupported, then the idle call alone.
      {"plain DOS", 0xFF, 0x00, 0, 0x80, "viii"},
      {"enhanced Windows releases through 1680h", 0xFF, 0x03, 0, 0x00, "vvv"},
      {"DESQview", 0x01, 0x03, 0, 0x00, "ppp"},
      {"DoubleDOS", 0xFF, 0x00, 1, 0x00, "ggg"},
  };
  for (const Case& c : cases) {
    machine_ = Machine{};
    machine_.desqView = c.desqView;
    machine_.windowsEnhanced = c.windowsEnhanced;
    machine_.doubleDos = {c.doubleDos};
    machine_.vmRelease = c.vmRelease;
    DetectMultitasker();
    // Detection asks its own questions, so the log is emptied to leave just the three yields.
    machine_.log.clear();
    YieldSlice();
    YieldSlice();
    YieldSlice();
    EXPECT_EQ(machine_.log, c.threeYields) << c.what;
  }
}

TEST_F(MultitaskerTest, NativeProbeFindsNothingAndYieldsThroughTheIdleCall) {
  SetMultitaskerProbe(NativeMultitaskerProbe());
  static int idles;
  idles = 0;
  dos::calls.idle = [] { ++idles; };
  DetectMultitasker();
  EXPECT_EQ(CurrentMultitasker(), MultitaskerKind::None);
  YieldSlice();
  // The first yield found 1680h unsupported and remembers it, so the second goes straight to the
  // idle call.
  EXPECT_FALSE(TryVmRelease());
  YieldSlice();
  EXPECT_EQ(idles, 2);
}

TEST_F(MultitaskerTest, BiosCallClockCountsTicksAcrossTheLowWordWrap) {
  DetectWindows();
  SetWaitMethod(0);
  // The start reads 0xFFFB and the first step 0xFFFC. Nine more readings end at 0x0005, which is 9
  // ticks on when subtracted in 16 bits.
  machine_.biosLow = 0xFFFA;  // wraps to 0 during the pause
  ReleaseTimeSlice(9);
  // The start, the first step, then one reading per yield.
  EXPECT_EQ(Yields(), 9u);
  EXPECT_EQ(machine_.biosReads, 2u + 9u);
  EXPECT_TRUE(machine_.setDates.empty());
}

TEST_F(MultitaskerTest, BiosCallClockEndsThePauseWhenTheCountRestartsAtMidnight) {
  DetectWindows();
  SetWaitMethod(0);
  // The last ticks of the day, then the count starts from 0 again.
  machine_.biosScript = {0x00AE, 0x00AF, 0x0000};
  machine_.date = {2023, 5, 10, 3};
  ReleaseTimeSlice(9);
  // Start, first step and the reading of 0 after one yield: the pause ends there though nine ticks
  // have not passed.
  EXPECT_EQ(machine_.biosReads, 3u);
  EXPECT_EQ(Yields(), 1u);
}

TEST_F(MultitaskerTest, MidnightSignalOfABiosReadingMovesTheDateOn) {
  DetectMultitasker();
  SetWaitMethod(0);
  // The signal comes with the second reading after the first step, well inside a pause of 4 ticks.
  // It must move the date exactly once, here over the year end.
  machine_.midnightAt = 3;
  machine_.date = {2023, 12, 31, 0};
  ReleaseTimeSlice(4);
  ASSERT_EQ(machine_.setDates.size(), 1u);
  EXPECT_EQ(machine_.setDates[0].year, 2024);
  EXPECT_EQ(machine_.setDates[0].month, 1);
  EXPECT_EQ(machine_.setDates[0].day, 1);
}

TEST_F(MultitaskerTest, TimeOfDayWaitsFortyNineHundredthsForNineTicksAcrossTheWrap) {
  DetectWindows();
  SetWaitMethod(1);
  machine_.hundredths = 73;  // first reading 80, first step 87, then 94, 1, ...
  machine_.hundredthsStep = 7;
  // Nine ticks at about 18.2 a second are some 49 hundredths. From 87 the readings go 94, 1, 8,
  // 15, 22, 29, 36, and 36 is 49 past 87 once the wrap at 100 is counted.
  ReleaseTimeSlice(9);
  // 49 hundredths in steps of 7 after the first step: 7 yields.
  EXPECT_EQ(Yields(), 7u);
  EXPECT_EQ(machine_.hundredths, (87 + 49) % 100);
}

TEST_F(MultitaskerTest, BiosDataClockWaitsUntilTheGoalAndEndsAtMidnight) {
  DetectWindows();
  SetWaitMethod(2);
  machine_.ticks = 1000;
  ReleaseTimeSlice(9);
  // The start reads 1001 and the first step 1002, so the goal is 1011, nine readings later.
  EXPECT_EQ(machine_.ticksReads, 2u + 9u);
  EXPECT_EQ(Yields(), 9u);

  // Over midnight the count restarts from 0 and could never reach the goal.
  machine_ = Machine{};
  machine_.ticksScript = {1573038, 1573039, 1573040, 0};
  // Wait method 2 is still in force, because a new Machine replaces only the fake's answers. The
  // first step, 1573039, puts the goal at 1573048, but the reading of 0 ends the pause.
  ReleaseTimeSlice(9);
  EXPECT_EQ(machine_.ticksReads, 4u);
}

TEST_F(MultitaskerTest, EveryClockYieldsAtLeastOnceForNoTicks) {
  for (uint8_t method : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    machine_ = Machine{};
    DetectWindows();
    // This has to follow DetectWindows, whose detection would set the method back to 0.
    SetWaitMethod(method);
    ReleaseTimeSlice(0);
    EXPECT_EQ(machine_.log, "v") << int{method};
  }
}

TEST_F(MultitaskerTest, OtherWaitMethodsDoNotPause) {
  DetectMultitasker();
  for (uint8_t method : {uint8_t{3}, uint8_t{4}, uint8_t{255}}) {
    SetWaitMethod(method);
    machine_.log.clear();
    ReleaseTimeSlice(9);
    EXPECT_EQ(machine_.log, "");
    // The counters are not cleared between methods, so the sum must stay 0 through the whole loop.
    EXPECT_EQ(machine_.biosReads + machine_.ticksReads, 0u);
  }
}

TEST_F(MultitaskerTest, AdvanceDateKnowsMonthEndsLeapYearsAndTheYearEnd) {
  struct Case {
    dos::Date from;
    int year, month, day;
  } cases[] = {
      {{2024, 2, 28, 3}, 2024, 2, 29}, {{2023, 2, 28, 2}, 2023, 3, 1},
      {{2024, 2, 29, 4}, 2024, 3, 1},  {{1999, 12, 31, 5}, 2000, 1, 1},
      {{2023, 4, 30, 0}, 2023, 5, 1},  {{2023, 6, 15, 4}, 2023, 6, 16},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a size of 1 means this AdvanceDate set the date exactly once.
    machine_.setDates.clear();
    machine_.date = c.from;
    AdvanceDate();
    ASSERT_EQ(machine_.setDates.size(), 1u);
    const dos::Date& d = machine_.setDates[0];
    // Year, month and day are packed into one number, such as 20240229, so a single comparison
    // covers all three. The weekday is not compared.
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, c.year * 10000 + c.month * 100 + c.day)
        << c.from.year << "-" << c.from.month << "-" << c.from.day;
  }
}

}  // namespace
