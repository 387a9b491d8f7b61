// Exit codes a batch file can test, beside 0, 1, 2 and the run-time error
// numbers. None of them is a run-time error: the fatal-error reporter says
// nothing for them, and no host error is ever mapped to one.
#pragma once

namespace rt {

enum : int {
  kExitUsage = 64,          // a wrong command line
  kExitNoConfig = 66,       // KORRIDAN.CFG not found
  kExitUnreached = 69,      // a configured subboard was not reached
  kExitListingFailed = 74,  // a TIC or OUTBOUND listing failed part-way
  kExitIndexBusy = 75,      // another run holds Korridan.DAT
  kExitBadTemplate = 78,    // a refused template
  kExitBadConfig = 78,      // a refused KORRIDAN.CFG, as a refused template
};

// True for the codes above.
constexpr bool IsPlainExitCode(int code) {
  return code == kExitUsage || code == kExitNoConfig || code == kExitUnreached ||
         code == kExitListingFailed || code == kExitIndexBusy || code == kExitBadTemplate;
}

}  // namespace rt
