/*
 * Starts a program in a child process, collects what it writes through two pipes and sorts its end
 * into one of three kinds: hung, exited or ended by a signal. Reading comes first and waiting
 * second, both against the same deadline, because a child facing a full, unread pipe would block
 * and could not end.
 */
#include "torture/limited_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace torture {

std::string LimitedRun::Ending() const {
  // A hung run leaves exited and signal at their defaults, so without this test coming first it
  // would read as "signal 0".
  if (hung) return "no end within the time limit (hung)";
  if (exited) return "exit " + std::to_string(exitCode);
  return "signal " + std::to_string(signal);
}

LimitedRun RunWithLimit(const std::string& program, const std::vector<std::string>& args,
                        const std::string& directory, const std::vector<std::string>& env,
                        int limitMilliseconds) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    ::close(err[0]);
    ::close(err[1]);
    // Failing to enter the directory gives exit code 127, as a failed execv does, and the caller
    // sees it as an ordinary exit. A relative program path is looked up from the new directory.
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    for (const std::string& e : env) {
      // The first '=' splits, so A=B=C sets A to B=C.
      size_t eq = e.find('=');
      if (eq == std::string::npos) {
        ::unsetenv(e.c_str());
      } else {
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);

  LimitedRun run;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.console, &run.errors};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      run.hung = true;
      ::kill(pid, SIGKILL);
      break;
    }
    int ready = ::poll(fds, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // After a timeout the check at the top of the loop ends the run.
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores a negative descriptor, so the other stream can still be read to its end.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  // A program that closed its output may still be running.
  int status = 0;
  while (!run.hung && ::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      run.hung = true;
      ::kill(pid, SIGKILL);
      break;
    }
    struct timespec pause {
      0, 1'000'000
    };
    ::nanosleep(&pause, nullptr);
  }
  // A killed child is still waited for, so that no zombie stays behind. Its status is left out of
  // the result, since it would normally show the SIGKILL sent above.
  if (run.hung) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!run.hung && WIFEXITED(status)) {
    run.exited = true;
    run.exitCode = WEXITSTATUS(status);
  } else if (!run.hung && WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
}

}  // namespace torture
