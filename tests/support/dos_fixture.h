// Base fixture for tests that replace entries of the DOS call table: every
// module starts as before start-up and is put back so after every test,
// the native table is put back (a test that found an entry left swapped
// fails), and the console is captured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "support/module_state.h"

namespace testing_support {

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test before this one that swapped an entry and did not put it back
    // would make this one's calls not what it thinks; say which.
    std::vector<std::string> native = dos::SameEntries(dos::calls, dos::NativeCalls());
    for (const char* name : dos::kCallNames) {
      if (std::find(native.begin(), native.end(), name) == native.end()) {
        ADD_FAILURE() << "the call table's entry " << name << " was left swapped by an earlier test";
      }
    }
    dos::calls = dos::NativeCalls();
    console::SetCapture(&console_);
    ResetModuleState();
  }
  // What a test left open is closed through the native calls, and what it
  // prints on the way is still captured. A capture of the sysop's lines
  // that a test set would outlive the string it names.
  void TearDown() override {
    dos::calls = dos::NativeCalls();
    ResetModuleState();
    console::SetCapture(nullptr);
    console::SetNoteCapture(nullptr);
  }
  std::string console_;
};

}  // namespace testing_support
