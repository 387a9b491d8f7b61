// A write entry for the call table that fails one write of a sequence, or
// every write from that one on: what a full or failing disk does to a save.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace testing_support {

struct WriteCountdown {
  int seen = 0;         // writes counted since the last reset
  int failAt = -1;      // the write (from 0) that stores nothing; -1 counts only
  bool forGood = false; // and neither does any after it
};

extern WriteCountdown Countdown;

// Stores nothing for the chosen writes (a short write), else writes.
int CountdownWrite(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done);

}  // namespace testing_support
