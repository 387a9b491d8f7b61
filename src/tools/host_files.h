// Whole host files for the tools that lay out and read setups; parent
// directories are created. Failures throw std::runtime_error with the path.
#pragma once

#include <string>

namespace bbs_build {

void WriteFile(const std::string& hostPath, const std::string& bytes);
std::string ReadFile(const std::string& hostPath);
bool FileExistsOnHost(const std::string& hostPath);
void MakeDirs(const std::string& hostPath);

}  // namespace bbs_build
