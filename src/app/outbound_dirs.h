// The outbound directories of a run, each listed once, when a search first
// reaches it, and then searched in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where a name was found, and how to size it.
struct OutboundHit {
  // The entry by the host's spelling of its name, for the open that sizes
  // it; empty when the directory could not be listed (the name is then
  // opened as the TIC spells it, with a full lookup).
  std::string listedPath;
  // A directory of that name counts as found, but is never opened.
  bool isDirectory = false;
};

class OutboundDirs {
 public:
  // True when `dir` + `name` names an entry: the answer FileExists gives,
  // from a listing of the directory taken the first time it is asked
  // about. An entry that appears there after that may be missed.
  bool Holds(const std::string& dir, const std::string& name, OutboundHit* hit = nullptr);

 private:
  // What is known of a listed name. A link, or an entry the host listed
  // without its kind, is looked at once, when a search first chooses it.
  enum class Kind : uint8_t { kFile, kDirectory, kNone, kUnknown, kMissing, kUnreachable, kFault };
  struct Name {
    uint32_t offset = 0;  // into `spellings`
    uint8_t length = 0;   // 8.3 names are short
    Kind kind = Kind::kUnknown;
  };
  struct Dir {
    std::string dosDir;
    std::string hostDir;
    // False when the directory could not be listed: each name is then
    // looked up on its own, so the answer stays what a lookup gives.
    bool listed = false;
    std::string spellings;      // the listed names back to back, as spelt
    std::vector<Name> names;
    // Open addressing by the upper-cased name: 1 + index into `names`, 0
    // for a free slot; every case variant of a name has a slot of its own.
    std::vector<uint32_t> slots;
  };

  Dir& Listing(const std::string& dosDir);
  Kind KindOf(Dir& d, Name& n);

  std::vector<Dir> dirs_;  // at most one a configured directory: few
};
