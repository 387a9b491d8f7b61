// A scratch directory holding a host BBS, the host modules started, SLBBS
// answered by the test, and the opens and closes of files counted.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "platform/dos.h"
#include "platform/drive_map.h"
#include "share/byte_file.h"
#include "share/multitasker.h"
#include "support/dos_fixture.h"
#include "support/bbs_build.h"
#include "support/run_end.h"
#include "support/scratch_dir.h"

namespace host_test {

// What the hooks of HostTest observe, plus the SLBBS answer they give; no value means that the
// variable is not set.
struct HostCalls {
  std::optional<std::string> slbbs;
  int envCalls = 0;
  std::vector<std::string> opened;  // paths of successful and failed opens
  // Successful opens and creates together, so it can be compared with closes.
  int opens = 0;
  int closes = 0;
  // Offset and length of each write requested, noted before it is carried out.
  std::vector<std::pair<int64_t, size_t>> writesAt;
};

// The hooks are lambdas without captures and reach the running test through this pointer. They do
// not check it, so it must be set before one of them runs.
inline HostCalls* host = nullptr;

class HostTest : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    host = &calls_;
    dos::calls.getEnv = [](const std::string& name, std::string* value) {
      // Lookups of other variables are counted too.
      ++host->envCalls;
      if (name != "SLBBS" || !host->slbbs) return false;
      *value = *host->slbbs;
      return true;
    };
    dos::calls.open = [](const std::string& path, dos::Access access, dos::Handle* out) {
      host->opened.push_back(path);
      int e = dos::NativeCalls().open(path, access, out);
      if (e == 0) ++host->opens;
      return e;
    };
    dos::calls.create = [](const std::string& path, dos::Handle* out) {
      host->opened.push_back(path);
      int e = dos::NativeCalls().create(path, out);
      if (e == 0) ++host->opens;
      return e;
    };
    dos::calls.close = [](dos::Handle h) {
      ++host->closes;
      return dos::NativeCalls().close(h);
    };
    dos::calls.write = [](dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
      host->writesAt.emplace_back(pos, count);
      return dos::NativeCalls().write(h, pos, buf, count, done);
    };
    // The modules start after the hooks are in place, so calls made during start-up are seen as
    // well.
    ShareStartup();
    HostConfigStartup();
  }
  void TearDown() override {
    // The base goes first: a close made during its teardown still finds host set.
    DosTest::TearDown();
    host = nullptr;
  }

  // Loads CONFIG.SL2 and NODES.SL2, as the run does.
  bool Load() { return LoadHostConfig({HostFile::Config, HostFile::Nodes}); }

  template <typename F>
  testing_support::RunEnded RunEnd(F body) {
    return testing_support::ExpectRunEnd(body);
  }

  testing_support::ScratchDir dir_;
  HostCalls calls_;
  testing_support::HostBbs bbs_;
};

}  // namespace host_test
