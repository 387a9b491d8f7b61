#include "index/index_lock.h"

#include "platform/dos_errors.h"

namespace index_file {

namespace {

constexpr int kMaxReplacements = 8;

uint32_t TicksSince(uint32_t start) {
  uint32_t now = dos::Ticks();
  return now >= start ? now - start : now + kTicksPerDay - start;
}

void Pause(PauseFn pause) {
  if (pause) {
    pause(kRunLockPollTicks);
    return;
  }
  uint32_t start = dos::Ticks();
  // A clock that stands still (a test's) must not hold the wait up.
  for (int i = 0; i < 1000 && TicksSince(start) < static_cast<uint32_t>(kRunLockPollTicks); ++i) {
    dos::Idle();
  }
}

int OpenOrCreate(const std::string& path, bool create, dos::Handle* out) {
  // Another run may create the file between our two calls; then it is
  // opened as that run made it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int rc = dos::Open(path, dos::Access::kReadWrite, out);
    if (rc != dos::kFileNotFound || !create) return rc;
    rc = dos::CreateNew(path, out);
    if (rc != dos::kFileExists) return rc;
  }
  return dos::kFileExists;
}

// kOk with the lock held, kLockViolation after the whole wait, else the
// DOS code of the failure. *waited: the lock was busy at first.
int LockWaiting(dos::Handle h, PauseFn pause, bool* waited) {
  *waited = false;
  uint32_t start = dos::Ticks();
  for (;;) {
    int rc = dos::LockRange(h, dos::LockMode::kLock, kRunLockOffset, 1);
    if (rc != dos::kLockViolation) return rc;
    if (TicksSince(start) >= kRunLockWaitTicks) return rc;
    *waited = true;
    Pause(pause);
  }
}

}  // namespace

OpenLocked OpenIndexLocked(const std::string& path, bool create, PauseFn pause,
                           dos::Handle* out, int* code) {
  *out = dos::kNoHandle;
  *code = dos::kOk;
  // Each round follows one replacement; a name that never settles is not
  // waited for without end.
  for (int round = 0;; ++round) {
    if (round == kMaxReplacements) {
      *code = dos::kSharingViolation;
      return OpenLocked::kFailed;
    }
    dos::Handle h = dos::kNoHandle;
    int rc = OpenOrCreate(path, create, &h);
    if (rc != dos::kOk) {
      *code = rc;
      return OpenLocked::kFailed;
    }
    bool waited = false;
    rc = LockWaiting(h, pause, &waited);
    if (rc != dos::kOk) {
      dos::Close(h);
      *code = rc;
      return rc == dos::kLockViolation ? OpenLocked::kBusy : OpenLocked::kFailed;
    }
    bool same = true;
    if (waited) {
      rc = dos::SameFile(h, path, &same);
      if (rc != dos::kOk) {
        CloseIndexLocked(h);
        *code = rc;
        return OpenLocked::kFailed;
      }
    }
    if (same) {
      *out = h;
      return OpenLocked::kOpened;
    }
    CloseIndexLocked(h);
  }
}

// A refused unlock is no failure of the run: closing the file ends the
// lock all the same, and the run's work is done by then.
int CloseIndexLocked(dos::Handle h) {
  dos::LockRange(h, dos::LockMode::kUnlock, kRunLockOffset, 1);
  return dos::Close(h);
}

}  // namespace index_file
