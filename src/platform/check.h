// A precondition a header states, checked in every build: assert() is
// compiled out under NDEBUG, which the RelWithDebInfo builds of the tests
// define. A failed check names the condition and its place on standard
// error and aborts, as a fault of the program is no error of the sysop's.
//
//   // REQUIRES: the .HDR lock is held.
//   KORRIDAN_CHECK(base.headerFile.lockDepth > 0);
#pragma once

#define KORRIDAN_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::check::Failed(#condition, __FILE__, __LINE__))

namespace check {

[[noreturn]] void Failed(const char* condition, const char* file, int line);

}  // namespace check
