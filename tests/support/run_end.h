// Runs the exit path of the program inside a test: Halt and RunError run
// the exit steps and then throw RunEnded instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace testing_support {

struct RunEnded {
  int code;
  bool runtimeError;
};

class CatchRunEnd {
 public:
  CatchRunEnd() { rt::SetEndHook(&Throw); }
  ~CatchRunEnd() { rt::SetEndHook(nullptr); }
  CatchRunEnd(const CatchRunEnd&) = delete;
  CatchRunEnd& operator=(const CatchRunEnd&) = delete;

 private:
  static void Throw(int code, bool runtimeError) { throw RunEnded{code, runtimeError}; }
};

// Runs `body`, which must end the run, and answers how it ended.
template <typename F>
RunEnded ExpectRunEnd(F body) {
  CatchRunEnd catcher;
  try {
    body();
  } catch (const RunEnded& e) {
    return e;
  }
  ADD_FAILURE() << "the run did not end";
  return {-1, false};
}

}  // namespace testing_support
