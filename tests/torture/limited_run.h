// Runs a built program with a time limit: a run that is still going when
// the limit is up is killed and reported as hung.
#pragma once

#include <string>
#include <vector>

namespace torture {

struct LimitedRun {
  bool hung = false;
  bool exited = false;
  int exitCode = -1;
  int signal = 0;
  std::string console;  // standard output
  std::string errors;   // standard error

  std::string Ending() const;
};

// `env` entries NAME=VALUE are set, NAME alone is removed.
LimitedRun RunWithLimit(const std::string& program, const std::vector<std::string>& args,
                        const std::string& directory, const std::vector<std::string>& env,
                        int limitMilliseconds);

}  // namespace torture
