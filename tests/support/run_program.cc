/*
 * Starts programs in a forked child, reads their output through pipes until it ends, and then
 * collects the exit code. RunProgram and RunProgramWithArgs go through RunInChild, where both
 * streams share one pipe; RunProgramSplit forks by itself with a pipe for each stream. Either way
 * ExecIn turns the child into the program, and the parent converts the line ends once the child is
 * done.
 */
#include "support/run_program.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {

RunResult RunProgram(const std::string& program, const std::string& directory,
                     const std::vector<std::string>& env) {
  return RunProgramWithArgs(program, {}, directory, env);
}

RunResult RunInChild(const std::function<void()>& child) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Text still buffered at the fork would exist in both processes, and the child's copy could end
  // up in the captured output.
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
  // The parent's write end has to go before the loop: read reports the end only when no write end
  // is open any more.
  close(fds[1]);
  RunResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the drain, since a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

namespace {

// A Windows program's console ends lines with CR LF; the tests expect LF.
bool ConsoleInCrLf(const std::string& program) { return IsWindowsProgram(UnderTest(program)); }

// In the child: enters `directory`, adjusts the environment and becomes
// `program` (or the launcher that starts it); never returns.
[[noreturn]] void ExecIn(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory, const std::vector<std::string>& env) {
  // Worked out before `env` is applied, so an override among those entries does not change which
  // program starts; the parent's line-end check sees the same environment as this call.
  const std::vector<std::string> command = ProgramCommand(program, args);
  if (chdir(directory.c_str()) != 0) _exit(127);
  for (const std::string& e : env) {
    // Cut at the first '=', so A=B=C sets A to "B=C".
    size_t eq = e.find('=');
    if (eq == std::string::npos) {
      unsetenv(e.c_str());
    } else {
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
  std::vector<char*> argv;
  // The pointers lead into the strings of `command`, which must stay unchanged until execvp has
  // run.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // A launcher is found on PATH; a program is named by its path.
  execvp(argv[0], argv.data());
  // Reached only when execvp fails; the code is the same as for a directory that cannot be
  // entered.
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
      // Any event counts, not just POLLIN: a hang-up without data must still reach read, which
      // then returns 0 and lets the stream be closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll passes over negative descriptors, so the finished stream drops out while the other
        // is still read.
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
