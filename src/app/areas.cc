/*
 * Decides which areas a subboard receives. AddAreasLine collects configuration lines into one rule
 * per subboard key, RuleFor finds the rule, and AreaWanted tests an area against its patterns.
 * Rule keys are made by SubKey, so a lookup must pass a key made the same way.
 */
#include "app/areas.h"

#include "platform/dos_names.h"
#include "util/strings.h"

namespace {

constexpr size_t kSubKeyLength = 8;

bool AnyMatches(const std::vector<std::string>& patterns, std::string_view area) {
  for (const std::string& p : patterns) {
    if (GlobMatches(p, area)) return true;
  }
  return false;
}

}  // namespace

// Cuts before trimming, so leading blanks use up part of the eight characters: " ABCDEFGHI"
// becomes "ABCDEFG".
std::string SubKey(std::string_view name) {
  return TrimRight(TrimLeft(UpperCase(Cut(name, kSubKeyLength))));
}

// Iterative with one point to return to after a `*`: linear in practice and
// never worse than pattern length times text length, whatever a TIC holds.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t starAt = std::string_view::npos, resumeAt = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || dos::UpperAsciiChar(pattern[p]) == dos::UpperAsciiChar(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = t;
    } else if (starAt != std::string_view::npos) {
      // Lets the last star take one more character and tries again: "*AB" on "AAB" fails at the
      // second A, then matches from there.
      p = starAt + 1;
      t = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool AddAreasLine(std::vector<AreaRule>& rules, const std::string& value) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < value.size()) {
    size_t start = value.find_first_not_of(" \t", i);
    if (start == std::string::npos) break;
    size_t end = value.find_first_of(" \t", start);
    if (end == std::string::npos) end = value.size();
    words.push_back(value.substr(start, end - start));
    i = end;
  }
  if (words.size() < 2) return false;
  std::string key = SubKey(words[0]);
  AreaRule* rule = nullptr;
  for (AreaRule& r : rules) {
    if (r.subKey == key) rule = &r;
  }
  // The pointer is taken after push_back, which may move the rules.
  if (rule == nullptr) {
    rules.push_back({key, {}, {}});
    rule = &rules.back();
  }
  for (size_t w = 1; w < words.size(); ++w) {
    if (words[w][0] == '!') {
      // A lone "!" adds no pattern.
      if (words[w].size() > 1) rule->exclude.push_back(words[w].substr(1));
    } else {
      rule->include.push_back(words[w]);
    }
  }
  return true;
}

const AreaRule* RuleFor(const std::vector<AreaRule>& rules, std::string_view subKey) {
  for (const AreaRule& r : rules) {
    if (r.subKey == subKey) return &r;
  }
  return nullptr;
}

// No rule, or a rule without include patterns, admits every area not excluded. Exclusion wins:
// with "FOO* !FOOBAR", FOOD passes and FOOBAR does not.
bool AreaWanted(const AreaRule* rule, std::string_view area) {
  if (rule == nullptr) return true;
  if (!rule->include.empty() && !AnyMatches(rule->include, area)) return false;
  return !AnyMatches(rule->exclude, area);
}
