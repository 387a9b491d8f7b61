// The outbound directories of a run, each listed once, when a search first
// reaches it, and then searched in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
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

  // Whether a directory's listing failed on an error other than its
  // absence: the run says so in its exit code.
  bool ListingFailed() const { return listingFailed_; }

 private:
  // What is known of a listed name. A link, or an entry the host listed
  // without its kind, is looked at once, when a search first chooses it.
  enum class Kind : uint8_t { kFile, kDirectory, kNone, kUnknown, kMissing, kUnreachable, kFault };
  struct Dir {
    std::string dosDir;
    std::string hostDir;
    // False when the directory could not be listed: each name is then
    // looked up on its own, so the answer stays what a lookup gives.
    bool listed = false;
  };

  bool HoldsIn(const std::string& dosDir, const std::string& last, OutboundHit* hit);
  uint16_t Listing(const std::string& dosDir);
  void AddSlots(size_t from);
  Kind KindOf(uint32_t offset);
  const std::vector<uint32_t>& Matches(const std::string& name);

  std::vector<Dir> dirs_;
  std::unordered_map<std::string, uint16_t> byDosDir_;  // into `dirs_`
  uint16_t next_ = 0;  // the directory after the one asked last
  bool listingFailed_ = false;
  // The names of every listed directory in one table, so that a TIC's
  // search of all of them reads one slot, not one a directory. Per name,
  // back to back: its directory (2 bytes), its kind, its length, the name
  // as spelt (8.3 names are short).
  std::string records_;
  // Open addressing by the upper-cased name, every case variant of a name
  // in a slot of its own: a slot's tag (0: free) is a few bits of the
  // name's hash, so that a miss rarely reads a record, and its offset is
  // where the record starts.
  std::vector<uint8_t> tags_;
  std::vector<uint32_t> offsets_;
  size_t used_ = 0;
  // The records of the name asked last: the same name is asked of every
  // directory in turn. Void once another directory is listed.
  std::string matchedName_;
  std::vector<uint32_t> matches_;
  bool matchesValid_ = false;
};
