// Counting wrappers around the real DOS calls, with scripted failures, for
// the shared-file tests: the files are real, the calls are counted, and a
// chosen number of calls can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "share/byte_file.h"
#include "share/multitasker.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"
#include "support/scratch_dir.h"

namespace share_test {

struct CallLog {
  int locks = 0;
  int unlocks = 0;
  int reads = 0;
  int writes = 0;
  int opens = 0;
  int commits = 0;
  int dups = 0;
  int closes = 0;
  int versions = 0;
  // Results of the next lock / unlock / read / write calls; when a script
  // runs out the real call answers. -1 in a transfer script means "short".
  std::deque<int> lockScript;
  std::deque<int> unlockScript;
  std::deque<int> readScript;
  std::deque<int> writeScript;
  std::vector<std::pair<int64_t, size_t>> writesAt;
};

inline CallLog* calls = nullptr;

inline int Scripted(std::deque<int>& script, bool* scripted) {
  *scripted = !script.empty();
  if (!*scripted) return 0;
  int r = script.front();
  script.pop_front();
  return r;
}

inline void InstallCounters(CallLog* log) {
  calls = log;
  dos::calls.lock = [](dos::Handle h, dos::LockMode mode, int64_t pos, int64_t len) {
    bool lock = mode == dos::LockMode::kLock;
    ++(lock ? calls->locks : calls->unlocks);
    bool scripted;
    int r = Scripted(lock ? calls->lockScript : calls->unlockScript, &scripted);
    return scripted ? r : dos::NativeCalls().lock(h, mode, pos, len);
  };
  dos::calls.read = [](dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
    ++calls->reads;
    bool scripted;
    int r = Scripted(calls->readScript, &scripted);
    if (!scripted) return dos::NativeCalls().read(h, pos, buf, count, done);
    *done = 0;
    if (r == -1) {
      if (count > 0) *done = count - 1;
      return 0;
    }
    return r;
  };
  dos::calls.write = [](dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
    ++calls->writes;
    calls->writesAt.emplace_back(pos, count);
    bool scripted;
    int r = Scripted(calls->writeScript, &scripted);
    if (!scripted) return dos::NativeCalls().write(h, pos, buf, count, done);
    *done = 0;
    if (r == -1) {
      if (count > 0) *done = count - 1;
      return 0;
    }
    return r;
  };
  dos::calls.open = [](const std::string& path, dos::Access access, dos::Handle* out) {
    ++calls->opens;
    return dos::NativeCalls().open(path, access, out);
  };
  dos::calls.close = [](dos::Handle h) {
    ++calls->closes;
    return dos::NativeCalls().close(h);
  };
  dos::calls.commit = [](dos::Handle h) {
    ++calls->commits;
    return dos::NativeCalls().commit(h);
  };
  dos::calls.dup = [](dos::Handle h, dos::Handle* out) {
    ++calls->dups;
    return dos::NativeCalls().dup(h, out);
  };
}

// Real files in a scratch directory, sharing on, every pause instant.
class ShareTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    ShareStartup();
    SetSharingEnabled(true);
    SetWaitMethod(3);
    InstallCounters(&log_);
  }
  void TearDown() override {
    DosTest::TearDown();
    calls = nullptr;
  }

  // Presents an older DOS; the layer takes the version at start-up.
  void PresentDos(int major, int minor) {
    static int presentedMajor, presentedMinor;
    presentedMajor = major;
    presentedMinor = minor;
    dos::calls.version = [](int* ma, int* mi) {
      *ma = presentedMajor;
      *mi = presentedMinor;
    };
    bool sharing = SharingEnabled();
    ShareStartup();
    SetSharingEnabled(sharing);
  }

  template <typename F>
  testing_support::RunEnded RunEnd(F body) {
    return testing_support::ExpectRunEnd(body);
  }

  testing_support::ScratchDir dir_;
  CallLog log_;
};

}  // namespace share_test
