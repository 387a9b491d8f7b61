// The system date and time in words and in the packed form of the host's
// message headers. Every routine reads the clock afresh.
#pragma once

#include <cstdint>

extern const char* const WeekdayNames[7];  // 0 = Sunday
extern const char* const MonthNames[12];   // 0 = January

int16_t TodayWeekday();
int16_t TodayMonth();
int16_t TodayDay();
int16_t TodayYear();

struct PackedDate {
  uint8_t year;   // year mod 100
  uint8_t month;  // 1..12
  uint8_t day;    // 1..31
};

struct PackedTime {
  uint8_t hour;
  uint8_t minute;
};

void GetPackedDate(PackedDate* out);
void GetPackedTime(PackedTime* out);
