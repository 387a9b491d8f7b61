// A scratch directory that a test works in: created empty, made the current
// directory, removed with everything in it at the end.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "util/host_files.h"

namespace testing_support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Leaves the directory in place at the end, for a look at what a test
  // left.
  void Keep() { keep_ = true; }
  // Host path of a file below the scratch directory ("a/b.txt").
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
  std::string previous_;
  bool keep_ = false;
};

// Whole-file helpers on host paths; parent directories are created.
using host_files::FileExistsOnHost;
using host_files::MakeDirs;
using host_files::ReadFile;
using host_files::WriteFile;

// Paths of the regular files below `root`, relative to it with "/" between
// names, sorted; none when `root` is no directory. A link is listed where
// it is, not where it leads.
std::vector<std::string> FilesBelow(const std::string& root);
// Every file below `root` by its relative path, with its bytes.
std::map<std::string, std::string> TreeBytes(const std::string& root);

}  // namespace testing_support
