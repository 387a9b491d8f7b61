#include "app/outbound_dirs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/config.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/drive_map.h"
#include "util/files.h"

namespace {

// More entries than this and the directory is searched name by name: no
// outbound directory is that large in earnest.
constexpr size_t kMaxListed = size_t{1} << 22;  // and offsets stay 32-bit

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Eight bytes at a time, each a-z made A-Z: every outbound name is hashed
// when it is listed, so the hash is worth its speed.
uint64_t UpperWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  uint64_t low7 = w & ~kHigh;
  uint64_t atLeastA = low7 + (0x80 - 'a') * kOnes;  // high bit: at least 'a'
  uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: past 'z'
  uint64_t lower = atLeastA & ~pastZ & ~w & kHigh;   // bytes of 128 and up stay
  return w - (lower >> 2);                           // 0x80 >> 2 is the 0x20 of a case
}

uint32_t HashUpper(std::string_view name) {
  uint64_t h = name.size();
  for (size_t at = 0; at < name.size(); at += 8) {
    uint64_t w = 0;
    if (name.size() - at >= 8) {
      std::memcpy(&w, name.data() + at, 8);
    } else {
      for (size_t i = at; i < name.size(); ++i) {
        w |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i - at));
      }
    }
    h = (h ^ UpperWord(w)) * 0x9E3779B97F4A7C15u;
    h ^= h >> 29;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93u;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

bool SameUpper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (dos::UpperAsciiChar(a[i]) != dos::UpperAsciiChar(b[i])) return false;
  }
  return true;
}

// A slot's tag: never 0, which marks a free slot.
uint8_t TagOf(uint32_t hash) { return static_cast<uint8_t>((hash >> 24) | 1); }

// A record: directory (2 bytes), kind, length, the name as spelt.
constexpr size_t kRecordHead = 4;

std::string_view Spelling(const std::string& records, size_t offset) {
  return std::string_view(records).substr(offset + kRecordHead,
                                          static_cast<unsigned char>(records[offset + 3]));
}

uint16_t DirOf(const std::string& records, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(records[offset]) |
                               (static_cast<unsigned char>(records[offset + 1]) << 8));
}

// Files that lie nowhere are reported as not found; the sysop hears why
// once, when the directory is first asked about. An unmapped drive has
// been told of by the drive map.
void NoteUnlisted(const std::string& dosDir, int e) {
  if (e == dos::kInvalidDrive) return;
  console::Note("korridan: OUTBOUND directory " + dosDir + dos::MappedNote(dosDir) +
                " cannot be listed: " +
                dos::ErrorPhrase(e) + "; no file is found there; correct the OUTBOUND line in " +
                kConfigFileName);
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

void OutboundDirs::AddSlots(size_t from) {
  // The slots of a large table are far apart in memory: each one is asked
  // for a while before it is written, so that the waits overlap. The
  // hashes on the way are kept in a ring, not a list of the whole listing.
  constexpr size_t kAhead = 48;
  constexpr size_t kRing = 64;
  static_assert(kAhead < kRing);
  std::pair<uint32_t, uint32_t> ring[kRing];  // hash, offset
  size_t next = from;
  size_t taken = 0;
  size_t queued = 0;
  auto queue = [&] {
    if (next >= records_.size()) return false;
    ring[queued % kRing] = {HashUpper(Spelling(records_, next)), static_cast<uint32_t>(next)};
    next += kRecordHead + static_cast<unsigned char>(records_[next + 3]);
    ++queued;
    return true;
  };
  size_t mask = tags_.size() - 1;
  while (queued < kAhead && queue()) {
  }
  while (taken < queued) {
    if (queue()) {
      size_t ahead = ring[(queued - 1) % kRing].first & mask;
      __builtin_prefetch(&tags_[ahead], 1);
      __builtin_prefetch(&offsets_[ahead], 1);
    }
    auto [h, offset] = ring[taken % kRing];
    ++taken;
    size_t at = h & mask;
    while (tags_[at] != 0) at = (at + 1) & mask;
    tags_[at] = TagOf(h);
    offsets_[at] = offset;
  }
}

uint16_t OutboundDirs::Listing(const std::string& dosDir) {
  // Every TIC asks the directories in the same order: the one after the
  // last asked is likely the one asked now.
  if (next_ < dirs_.size() && dirs_[next_].dosDir == dosDir) return next_++;
  auto [known, added] = byDosDir_.emplace(dosDir, static_cast<uint16_t>(dirs_.size()));
  next_ = static_cast<uint16_t>(known->second + 1);
  if (!added) return known->second;
  uint16_t index = known->second;
  Dir& d = dirs_.emplace_back();
  d.dosDir = dosDir;
  d.hostDir.assign(1, '.');  // the current directory
  // A directory that does not resolve holds nothing, as a lookup in it
  // finds nothing: listed, and empty.
  if (!dosDir.empty()) {
    if (int e = dos::ResolvePath(dosDir, &d.hostDir); e != dos::kOk) {
      NoteUnlisted(dosDir, e);
      d.listed = true;
      return index;
    }
  }
  std::vector<dos::HostEntry> entries;
  if (index == UINT16_MAX) return index;
  int listed = dos::calls.hostListKinds(d.hostDir, &entries);
  // Looked up name by name from here on: what a missing directory holds is
  // nothing, which the sysop must hear of.
  if (listed == dos::kFileNotFound || listed == dos::kPathNotFound) {
    NoteUnlisted(dosDir, listed);
  } else if (listed != dos::kOk) {
    listingFailed_ = true;
    console::Note("korridan: OUTBOUND directory " + dosDir + " (" + d.hostDir +
                  ") could not be listed: " + dos::ErrorPhrase(listed) +
                  "; its files are looked up one by one");
  }
  // No more directories than a record can name; far more than are
  // configured.
  if (listed != dos::kOk || entries.size() > kMaxListed ||
      records_.size() + entries.size() * (kRecordHead + 12) > UINT32_MAX) {
    return index;
  }
  d.listed = true;
  matchesValid_ = false;
  size_t start = records_.size();
  // Exactly the room of the first listing, doubling after: one directory
  // wastes nothing, many are not copied over and over.
  size_t needed = start;
  for (const dos::HostEntry& e : entries) needed += kRecordHead + e.name.size();
  if (needed > records_.capacity()) records_.reserve(std::max(needed, 2 * records_.capacity()));
  size_t count = 0;
  for (const dos::HostEntry& e : entries) {
    // Only 8.3 names are found by a lookup, whatever the case asked for.
    if (!dos::FitsDosName(e.name) || e.name == "." || e.name == "..") continue;
    Kind kind = Kind::kUnknown;
    switch (e.kind) {
      case dos::HostKind::kRegular:
        kind = Kind::kFile;
        break;
      case dos::HostKind::kDirectory:
        kind = Kind::kDirectory;
        break;
      case dos::HostKind::kOther:
        kind = Kind::kNone;
        break;
      case dos::HostKind::kUnknown:
        break;
    }
    records_ += static_cast<char>(index & 0xFF);
    records_ += static_cast<char>(index >> 8);
    records_ += static_cast<char>(kind);
    records_ += static_cast<char>(e.name.size());
    records_ += e.name;
    ++count;
  }
  // The host's listing is several times the size of what is kept of it.
  entries = {};
  used_ += count;
  // Up to seven slots in eight in use: a miss still reads one or two
  // cache lines of tags.
  size_t size = tags_.empty() ? 8 : tags_.size();
  while (size < used_ + used_ / 7 + 1) size *= 2;
  if (size != tags_.size()) {
    tags_.assign(size, 0);
    offsets_.assign(size, 0);
    start = 0;
  }
  AddSlots(start);
  return index;
}

// What a lookup's status of the entry would say, asked once.
OutboundDirs::Kind OutboundDirs::KindOf(uint32_t offset) {
  auto kind = static_cast<Kind>(records_[offset + 2]);
  if (kind != Kind::kUnknown) return kind;
  dos::HostStatus st;
  const Dir& d = dirs_[DirOf(records_, offset)];
  int e = dos::calls.hostStatus(JoinHost(d.hostDir, Spelling(records_, offset)), &st);
  if (e == dos::kOk) {
    kind = st.isDirectory ? Kind::kDirectory : st.isRegular ? Kind::kFile : Kind::kNone;
  } else if (e == dos::kFileNotFound) {
    kind = Kind::kMissing;
  } else if (e == dos::kPathNotFound) {
    kind = Kind::kUnreachable;
  } else {
    kind = Kind::kFault;
  }
  records_[offset + 2] = static_cast<char>(kind);
  return kind;
}

const std::vector<uint32_t>& OutboundDirs::Matches(const std::string& name) {
  if (matchesValid_ && matchedName_ == name) return matches_;
  matches_.clear();
  matchedName_ = name;
  matchesValid_ = true;
  if (tags_.empty()) return matches_;
  uint32_t h = HashUpper(name);
  uint8_t tag = TagOf(h);
  size_t mask = tags_.size() - 1;
  for (size_t at = h & mask; tags_[at] != 0; at = (at + 1) & mask) {
    if (tags_[at] == tag && SameUpper(Spelling(records_, offsets_[at]), name)) {
      matches_.push_back(offsets_[at]);
    }
  }
  return matches_;
}

bool OutboundDirs::Holds(const std::string& dir, const std::string& name, OutboundHit* hit) {
  // An OUTBOUND line need not end in a separator: the name is whatever
  // follows the last one, and the directory listed is what precedes it.
  bool plain = !dir.empty() && IsSeparator(dir.back());
  for (char c : name) plain = plain && !IsSeparator(c);
  if (!plain) {
    std::string dosDir, last;
    dos::SplitDosPath(dir + name, &dosDir, &last);
    return HoldsIn(dosDir, last, hit);
  }
  return HoldsIn(dir, name, hit);
}

bool OutboundDirs::HoldsIn(const std::string& dosDir, const std::string& last, OutboundHit* hit) {
  OutboundHit found;
  // A wildcard is a search of its own, and a dot entry names the directory
  // itself, which a listing does not show at a drive's root.
  bool pattern = last == "." || last == "..";
  for (char c : last) pattern = pattern || c == '*' || c == '?';
  if (pattern) {
    if (hit != nullptr) *hit = found;
    return FileExists(dosDir + last);
  }
  uint16_t dir = Listing(dosDir);
  if (!dirs_[dir].listed) {
    if (hit != nullptr) *hit = found;
    return FileExists(dosDir + last);
  }
  if (last.empty()) return false;

  // The lookup takes the name as spelt when the host has it so, and else
  // the byte-wise first of its case variants.
  constexpr uint32_t kNoRecord = UINT32_MAX;
  uint32_t exact = kNoRecord;
  uint32_t first = kNoRecord;
  std::string_view firstSpelt;
  for (uint32_t offset : Matches(last)) {
    if (DirOf(records_, offset) != dir) continue;
    std::string_view spelt = Spelling(records_, offset);
    if (spelt == last) exact = offset;
    if (first == kNoRecord || spelt < firstSpelt) {
      first = offset;
      firstSpelt = spelt;
    }
  }
  if (first == kNoRecord) return false;
  uint32_t chosen = first;
  // Only an exact name that is not there at all sends the lookup on to the
  // variants.
  if (exact != kNoRecord && KindOf(exact) != Kind::kMissing) chosen = exact;
  Kind k = KindOf(chosen);
  if (k == Kind::kFault) {
    // The lookup's status failed: it says "there", and the open says why.
    if (hit != nullptr) *hit = found;
    return true;
  }
  if (k != Kind::kFile && k != Kind::kDirectory) return false;
  if (hit != nullptr) {
    found.isDirectory = k == Kind::kDirectory;
    found.listedPath = dosDir;
    found.listedPath += Spelling(records_, chosen);
    *hit = found;
  }
  return true;
}
