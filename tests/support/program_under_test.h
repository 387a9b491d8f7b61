// The programs under test. The end-to-end tests run the build's own
// programs unless the environment names others: KORRIDAN_E2E_PROGRAM for
// korridan, KORRIDAN_E2E_INSPECT for korridan-inspect, started through the
// words of KORRIDAN_E2E_LAUNCHER ("wine") when that is set. A program named
// *.exe is a Windows build: its console ends lines with CR LF, and under
// Wine it sees the host's file tree as drive Z:.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The program under test in place of `program` when `program` is one of a
// build's own programs (korridan, korridan-inspect); `program` otherwise.
std::string UnderTest(const std::string& program);

// True for a Windows program (*.exe).
bool IsWindowsProgram(const std::string& path);

// The command line that starts `program` with `args`: the launcher's words,
// the program under test in place of a build's own program, then `args`.
std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& args = {});

// True when the programs under test are a Windows build.
bool WindowsTarget();

// How the program under test names the host path `hostPath` (absolute): the
// path itself, or under Wine Z: followed by it with "\" between names, as
// Windows spells it.
std::string ProgramPath(const std::string& hostPath);

// `text` with every CR LF turned into LF.
std::string WithLfLineEnds(std::string text);

}  // namespace testing_support
