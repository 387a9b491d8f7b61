// Text cut into its lines, the separators left out; a last line without
// its separator is a line too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline std::vector<std::string> SplitOn(const std::string& text, std::string_view separator) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(separator, at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + separator.size();
  }
  return lines;
}

// The DOS files' CR LF lines.
inline std::vector<std::string> SplitCrLf(const std::string& text) { return SplitOn(text, "\r\n"); }
// The console's and the log's LF lines.
inline std::vector<std::string> SplitLf(const std::string& text) { return SplitOn(text, "\n"); }

}  // namespace testing_support
