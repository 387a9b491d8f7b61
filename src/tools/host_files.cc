/*
 * Whole-file reads and writes on the host's file system for the builders, with failed opens and
 * writes reported as exceptions.
 */
#include "tools/host_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bbs_build {

namespace fs = std::filesystem;

void MakeDirs(const std::string& hostPath) { fs::create_directories(hostPath); }

void WriteFile(const std::string& hostPath, const std::string& bytes) {
  fs::path p(hostPath);
  // A bare file name has no parent path, hence nothing to create.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open as well, since the write then leaves the stream failed.
  if (!out) throw std::runtime_error("cannot write " + hostPath);
}

std::string ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + hostPath);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Also true for a directory.
bool FileExistsOnHost(const std::string& hostPath) { return fs::exists(hostPath); }

}  // namespace bbs_build
