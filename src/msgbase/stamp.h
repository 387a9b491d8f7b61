// The stamp of a message: its date and time packed into 31 bits, with 7
// random bits so that messages of the same minute rarely clash (a clash is
// resolved by the save, which lowers the stamp until it is free).
#pragma once

#include <cstdint>

#include "msgbase/message_header.h"

// From the top bit down: (year - 87) mod 32, month (4 bits), day (5),
// hour (5), minute (6), random (7); read as signed and made positive.
int32_t StampFor(const PackedDate& date, const PackedTime& time, uint32_t random7);

// The stamp for the header's date and time with bits drawn from the
// generator seeded at start-up.
int32_t MakeStamp(const MessageHeader& header);
