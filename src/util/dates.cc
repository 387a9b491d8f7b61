/*
 * Each routine takes the date or time from DOS and narrows the fields it needs to the caller's
 * width. Nothing is kept between calls, so separate Today calls around midnight can describe
 * different days; GetPackedDate takes its three fields from a single reading.
 */
#include "util/dates.h"

#include "platform/dos.h"

const char* const WeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

const char* const MonthNames[12] = {"January", "February", "March",     "April",
                                    "May",     "June",     "July",      "August",
                                    "September", "October", "November", "December"};

int16_t TodayWeekday() { return static_cast<int16_t>(dos::GetDate().weekday); }
int16_t TodayMonth() { return static_cast<int16_t>(dos::GetDate().month); }
int16_t TodayDay() { return static_cast<int16_t>(dos::GetDate().day); }
int16_t TodayYear() { return static_cast<int16_t>(dos::GetDate().year); }

void GetPackedDate(PackedDate* out) {
  dos::Date d = dos::GetDate();
  // The century is dropped to fit a byte: 1999 gives 99 and 2005 gives 5.
  out->year = static_cast<uint8_t>(d.year % 100);
  out->month = static_cast<uint8_t>(d.month);
  out->day = static_cast<uint8_t>(d.day);
}

void GetPackedTime(PackedTime* out) {
  dos::Time t = dos::GetTime();
  out->hour = static_cast<uint8_t>(t.hour);
  out->minute = static_cast<uint8_t>(t.minute);
}
