/*
 * Swaps the DOS date and time calls for fakes that copy out two file-level variables, so the test
 * sets the clock by assigning them before it calls the helpers.
 */
#include "util/dates.h"

#include <gtest/gtest.h>

#include "support/dos_fixture.h"

namespace {

dos::Date fakeDate;
dos::Time fakeTime;
void FakeGetDate(dos::Date* d) { *d = fakeDate; }
void FakeGetTime(dos::Time* t) { *t = fakeTime; }

class DatesTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    // The base fixture runs first, so the fakes are installed on top of whatever it sets up.
    DosTest::SetUp();
    dos::calls.getDate = &FakeGetDate;
    dos::calls.getTime = &FakeGetTime;
  }
};

TEST_F(DatesTest, PackedDateAndTimeAreYearModHundredAndHourMinute) {
  fakeDate = {2000, 1, 1, 6};
  fakeTime = {23, 59, 59, 99};
  PackedDate d;
  PackedTime t;
  GetPackedDate(&d);
  GetPackedTime(&t);
  EXPECT_EQ(d.year, 0);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  // The last field is the weekday, with 0 for Sunday.
  fakeDate = {1995, 12, 31, 0};
  GetPackedDate(&d);
  EXPECT_EQ(d.year, 95);
  EXPECT_STREQ(WeekdayNames[TodayWeekday()], "Sunday");
  EXPECT_STREQ(MonthNames[TodayMonth() - 1], "December");
  EXPECT_EQ(TodayYear(), 1995);
  EXPECT_EQ(TodayDay(), 31);
}

}  // namespace
