// Base fixture for tests that replace entries of the DOS call table: every
// module starts as before start-up and is put back so after every test,
// the native table is put back, and the console is captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "support/module_state.h"

namespace testing_support {

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
