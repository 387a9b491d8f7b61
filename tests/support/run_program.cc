#include "support/run_program.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

bool EndsWithExe(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// The program under test in place of `program` when `program` is one of a
// build's own programs; `program` itself otherwise.
std::string UnderTest(const std::string& program) {
  size_t slash = program.find_last_of('/');
  std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  if (EndsWithExe(name)) name.resize(name.size() - 4);
  if (name == "korridan") return EnvOr("KORRIDAN_E2E_PROGRAM", program);
  if (name == "korridan-inspect") return EnvOr("KORRIDAN_E2E_INSPECT", program);
  return program;
}

}  // namespace

std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& args) {
  std::vector<std::string> command;
  const std::string target = UnderTest(program);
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
  if (!WindowsTarget()) return hostPath;
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string WithLfLineEnds(std::string text) {
  size_t to = 0;
  for (size_t from = 0; from < text.size(); ++from) {
    if (text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') continue;
    text[to++] = text[from];
  }
  text.resize(to);
  return text;
}

RunResult RunProgram(const std::string& program, const std::string& directory,
                     const std::vector<std::string>& env) {
  return RunProgramWithArgs(program, {}, directory, env);
}

RunResult RunInChild(const std::function<void()>& child) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[1]);
    child();
    _exit(99);
  }
  close(fds[1]);
  RunResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

namespace {

// A Windows program's console ends lines with CR LF; the tests expect LF.
bool ConsoleInCrLf(const std::string& program) { return EndsWithExe(UnderTest(program)); }

// In the child: enters `directory`, adjusts the environment and becomes
// `program` (or the launcher that starts it); never returns.
[[noreturn]] void ExecIn(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory, const std::vector<std::string>& env) {
  const std::vector<std::string> command = ProgramCommand(program, args);
  if (chdir(directory.c_str()) != 0) _exit(127);
  for (const std::string& e : env) {
    size_t eq = e.find('=');
    if (eq == std::string::npos) {
      unsetenv(e.c_str());
    } else {
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // A launcher is found on PATH; a program is named by its path.
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

RunResult RunProgramWithArgs(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory, const std::vector<std::string>& env) {
  RunResult result = RunInChild([&] { ExecIn(program, args, directory, env); });
  if (ConsoleInCrLf(program)) result.output = WithLfLineEnds(result.output);
  return result;
}

SplitRunResult RunProgramSplit(const std::string& program, const std::string& directory,
                               const std::vector<std::string>& env,
                               const std::vector<std::string>& args) {
  int outFds[2];
  int errFds[2];
  if (pipe(outFds) != 0) throw std::runtime_error("pipe failed");
  if (pipe(errFds) != 0) {
    close(outFds[0]);
    close(outFds[1]);
    throw std::runtime_error("pipe failed");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(outFds[0]);
    close(errFds[0]);
    dup2(outFds[1], 1);
    dup2(errFds[1], 2);
    close(outFds[1]);
    close(errFds[1]);
    ExecIn(program, args, directory, env);
  }
  close(outFds[1]);
  close(errFds[1]);
  SplitRunResult result;
  // Both pipes are drained together: a child that fills one while this
  // waits on the other would never end.
  struct pollfd fds[2] = {{outFds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (ConsoleInCrLf(program)) {
    result.out = WithLfLineEnds(result.out);
    result.err = WithLfLineEnds(result.err);
  }
  return result;
}

}  // namespace testing_support
