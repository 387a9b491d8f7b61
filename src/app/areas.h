// Which file areas a subboard is told about: the AREAS lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The patterns of every AREAS line for one subboard, taken together.
struct AreaRule {
  std::string subKey;  // as a SUB line is keyed: cut to 8, upper case
  std::vector<std::string> include;
  std::vector<std::string> exclude;  // without their "!"
};

// The key of a SUB name: cut to 8 characters, upper case, no blanks at
// either end.
std::string SubKey(std::string_view name);

// `*` any run of characters, `?` any one, over the whole text; ASCII case
// ignored.
bool GlobMatches(std::string_view pattern, std::string_view text);

// Adds the patterns of one AREAS value ("<SUB name> <pattern>...") to
// `rules`; false when it holds no pattern.
bool AddAreasLine(std::vector<AreaRule>& rules, const std::string& value);

// The rule for `subKey`, null when it has none: then it gets every area.
const AreaRule* RuleFor(const std::vector<AreaRule>& rules, std::string_view subKey);

// Whether an entry of `area` goes to a subboard under `rule` (null: every
// area does): an include pattern matches, or there is none, and no exclude
// pattern does.
bool AreaWanted(const AreaRule* rule, std::string_view area);
