// A scratch directory that a test works in: created empty, made the current
// directory, removed with everything in it at the end.
#pragma once

#include <string>

namespace testing_support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Host path of a file below the scratch directory ("a/b.txt").
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
  std::string previous_;
};

// Whole-file helpers on host paths; parent directories are created.
void WriteFile(const std::string& hostPath, const std::string& bytes);
std::string ReadFile(const std::string& hostPath);
bool FileExistsOnHost(const std::string& hostPath);
void MakeDirs(const std::string& hostPath);

}  // namespace testing_support
