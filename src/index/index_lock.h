// The run lock: one run at a time per index file.
//
// A run holds an exclusive lock on one byte far beyond any data of the
// file, from before it reads the index until it ends, so that readers of
// the file (the inspection tool's listing, a preview) are never blocked,
// even where locks are mandatory. The inspection tool's commands that
// change the file take the same lock with the same wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace index_file {

inline constexpr int64_t kRunLockOffset = int64_t{1} << 62;
// 60 seconds of the 18.2 Hz clock, polled about twice a second.
inline constexpr uint32_t kRunLockWaitTicks = 1092;
inline constexpr int16_t kRunLockPollTicks = 9;
// The tick count starts again at midnight.
inline constexpr uint32_t kTicksPerDay = 1573040;

// Pauses about `ticks` clock ticks while giving the processor away; null
// stands for the platform's idle call between two readings of the clock.
// A pause may carry the state it keeps (the caller's clock of the wait).
class PauseFn {
 public:
  PauseFn(std::nullptr_t = nullptr) {}  // NOLINT: null is the idle call
  PauseFn(void (*plain)(int16_t ticks)) : plain_(plain) {}  // NOLINT
  PauseFn(void (*wait)(void* context, int16_t ticks), void* context)
      : wait_(wait), context_(context) {}

  explicit operator bool() const { return plain_ != nullptr || wait_ != nullptr; }
  void operator()(int16_t ticks) const {
    if (plain_ != nullptr) {
      plain_(ticks);
    } else {
      wait_(context_, ticks);
    }
  }

 private:
  void (*plain_)(int16_t) = nullptr;
  void (*wait_)(void*, int16_t) = nullptr;
  void* context_ = nullptr;
};

enum class OpenLocked {
  kOpened,  // *out is open for reading and writing and holds the lock
  kBusy,    // another holder kept the lock for the whole wait
  kFailed,  // *code says why
};

// Opens `path` for reading and writing and takes the run lock, waiting up
// to 60 seconds for another holder. With `create`, a missing file is
// created empty, never truncating one that appeared meanwhile. A file
// renamed away while this waited (a repair put a new one in its place) is
// left for the one now at `path`.
OpenLocked OpenIndexLocked(const std::string& path, bool create, PauseFn pause,
                           dos::Handle* out, int* code);

// Releases the lock and closes the handle; answers the DOS code.
int CloseIndexLocked(dos::Handle h);

}  // namespace index_file
