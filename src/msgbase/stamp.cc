#include "msgbase/stamp.h"

#include <cstdlib>

int32_t StampFor(const PackedDate& date, const PackedTime& time, uint32_t random7) {
  uint32_t year = static_cast<uint32_t>(date.year - 87) & 31u;  // two's complement, mod 32
  uint32_t pattern = year << 27 | (date.month & 15u) << 23 | (date.day & 31u) << 18 |
                     (time.hour & 31u) << 13 | (time.minute & 63u) << 7 | (random7 & 127u);
  int64_t value = static_cast<int32_t>(pattern);
  // The one pattern without a positive twin (hex 8000 0000) stays as it is.
  return static_cast<int32_t>(value < 0 ? -value : value);
}

int32_t MakeStamp(const MessageHeader& header) {
  return StampFor(header.postedDate, header.postedTime, static_cast<uint32_t>(std::rand()) & 127u);
}
