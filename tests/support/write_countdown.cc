#include "support/write_countdown.h"

namespace testing_support {

WriteCountdown Countdown;

int CountdownWrite(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  const WriteCountdown& c = Countdown;
  int n = Countdown.seen++;
  if (n == c.failAt || (c.forGood && c.failAt >= 0 && n > c.failAt)) {
    *done = 0;  // a short write: the disk is full
    return 0;
  }
  return dos::NativeCalls().write(h, pos, buf, count, done);
}

}  // namespace testing_support
