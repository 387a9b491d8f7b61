// Base fixture for tests that replace entries of the DOS call table: the
// native table is put back after every test, and the console is captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/dos.h"

namespace testing_support {

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override { console::SetCapture(&console_); }
  void TearDown() override {
    dos::calls = dos::NativeCalls();
    console::SetCapture(nullptr);
  }
  std::string console_;
};

}  // namespace testing_support
