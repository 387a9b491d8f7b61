// Whole host files for the tools that lay out and read setups; parent
// directories are created. Failures throw std::runtime_error with the path.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace host_files {

// No file of a BBS comes near this; a longer one is refused, not cut.
inline constexpr size_t kMaxReadBytes = size_t{64} << 20;
inline constexpr const char* kTooLongText = "longer than 64 MiB, not read";

// What ReadFile throws for a file longer than kMaxReadBytes.
struct FileTooLong : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void WriteFile(const std::string& hostPath, const std::string& bytes);
std::string ReadFile(const std::string& hostPath);
bool FileExistsOnHost(const std::string& hostPath);
void MakeDirs(const std::string& hostPath);

}  // namespace host_files
