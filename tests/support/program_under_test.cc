/*
 * Decides which executable a test starts and how paths and console text are translated for it.
 * ProgramCommand gets its target from UnderTest, which reads the environment at each call, and
 * WindowsTarget reads the same two variables to settle how ProgramPath spells a path.
 */
#include "support/program_under_test.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace testing_support {

namespace {

// Case does not count, so RUN.EXE matches. The cast to unsigned char is needed because tolower is
// undefined for negative char values.
bool EndsWithExe(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

// A variable set to nothing counts as not set.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

bool IsWindowsProgram(const std::string& path) { return EndsWithExe(path); }

std::string UnderTest(const std::string& program) {
  size_t slash = program.find_last_of('/');
  std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  // Both build/korridan and build/korridan.exe come down to korridan here.
  if (EndsWithExe(name)) name.resize(name.size() - 4);
  if (name == "korridan") return EnvOr("KORRIDAN_E2E_PROGRAM", program);
  if (name == "korridan-inspect") return EnvOr("KORRIDAN_E2E_INSPECT", program);
  return program;
}

std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& args) {
  std::vector<std::string> command;
  const std::string target = UnderTest(program);
  // The launcher's words go in front only of a replaced program; the build's own starts directly.
  if (target != program) {
    std::istringstream words(EnvOr("KORRIDAN_E2E_LAUNCHER", ""));
    for (std::string word; words >> word;) command.push_back(word);
  }
  command.push_back(target);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

bool WindowsTarget() {
  return EndsWithExe(EnvOr("KORRIDAN_E2E_PROGRAM", "")) ||
         EndsWithExe(EnvOr("KORRIDAN_E2E_INSPECT", ""));
}

std::string ProgramPath(const std::string& hostPath) {
  // With a Windows target /tmp/a becomes Z:\tmp\a.
  if (!WindowsTarget()) return hostPath;
  std::string shown = "Z:" + hostPath;
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  return shown;
}

std::string WithLfLineEnds(std::string text) {
  // Compacts in place, as `to` cannot pass `from`. A CR without an LF after it stays: "a\r\r\n"
  // becomes "a\r\n".
  size_t to = 0;
  for (size_t from = 0; from < text.size(); ++from) {
    if (text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') continue;
    text[to++] = text[from];
  }
  text.resize(to);
  return text;
}

}  // namespace testing_support
