// Korridan.PND: what runs have still to post, beside the index, so that
// every part of an announcement reaches every subboard meant for it once,
// whatever stops a run.
//
// The file is written whole only when a run adds an announcement (to an
// aside name, committed, then renamed over the old one); afterwards it only
// grows by journal records, each committed before the step it announces.
//
//   header (24 bytes)
//      0  8  magic "KRDNPND" 1Ah
//      8  2  version (1)
//     10  2  announcements in the body
//     12  4  body length: the journal starts at 24 + this
//     16  4  CRC-32 of the body
//     20  4  CRC-32 of bytes 0..19
//   body: per announcement
//      4 id, 1 flags (bit 0: its names are in the index), 4 day
//      (year * 10000 + month * 100 + day), counted From, counted To,
//      2 name count, counted names (as the index keys them),
//      2 delivery count, per delivery:
//        counted SUB name, 2 occurrence of that name among the SUB lines,
//        2 parts, 2 parts saved, 1 flags (bit 0: a save may have happened,
//        bit 1: a save of it stopped a run), 4 highest number before that
//        save, 2 file count, 2 per file: its name's place in the names,
//        per part: 4 length of what follows, counted subject, 2 line count,
//        counted lines
//   journal: records of 16 bytes
//      0  1  kind     2  1  flags (bit 1: the delivery stopped a run)
//      2  2  announcement's place in the body
//      4  2  delivery's place in the announcement
//      6  2  part
//      8  4  message number
//     12  4  CRC-32 of bytes 0..11
// A counted string here is one length byte and that many bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace pending_file {

inline constexpr const char* kFileName = "Korridan.PND";
inline constexpr const char* kAsideName = "Korridan.PN$";
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 24;
inline constexpr size_t kRecordSize = 16;

enum class Kind : uint8_t {
  kIndexKept = 1,  // the announcement's names are in the index, committed
  kBefore = 2,     // a save is about to happen; number: the base's highest
  kAfter = 3,      // the part is in the base as that message
  kNotSaved = 4,   // the save refused, nothing written
  kDropped = 5,    // a sysop gave the delivery up
};

// One message of a delivery.
struct Part {
  std::string subject;
  std::vector<std::string> lines;
};

struct Delivery {
  std::string key;          // the SUB name, upper case
  uint16_t occurrence = 1;  // 1: the first SUB line of that name
  uint16_t parts = 0;
  uint16_t done = 0;        // parts saved, in order
  bool uncertain = false;   // part `done` may have been saved
  bool stopped = false;     // a save of it stopped a run
  bool dropped = false;
  int32_t committed = 0;    // the base's highest number before that save
  std::vector<uint16_t> files;  // places in Announcement::names
  std::vector<int64_t> partAt;  // file offsets of the parts

  bool Pending() const { return !dropped && done < parts; }
};

struct Announcement {
  uint32_t id = 0;
  bool indexKept = false;
  uint32_t day = 0;  // year * 10000 + month * 100 + day
  std::string from, to;
  std::vector<std::string> names;
  std::vector<Delivery> deliveries;

  bool Pending() const;
};

// The file as loaded, and open for its journal.
struct PendingSet {
  std::vector<Announcement> list;
  std::string path;
  dos::Handle file = dos::kNoHandle;
  int64_t journalEnd = 0;
  uint32_t nextId = 1;

  bool AnyPending() const;
};

// What goes into a new announcement: its parts come from `part`, one at a
// time, as `part(delivery, k)`.
struct NewDelivery {
  std::string key;
  uint16_t occurrence = 1;
  std::vector<uint16_t> files;
  uint16_t parts = 0;
};
struct NewAnnouncement {
  uint32_t day = 0;
  std::string from, to;
  std::vector<std::string> names;
  std::vector<NewDelivery> deliveries;
};
using PartSource = Part (*)(const void* context, size_t delivery, size_t part);

enum class LoadResult : uint8_t { kMissing, kLoaded, kDamaged, kFailed };

// Reads and checks the file (read only unless `forWriting`); on kLoaded the
// file stays open in `set`. `why` says what is damaged, or the DOS code
// for kFailed. A journal record cut short at the end (a run killed while
// appending it) is taken as never written.
LoadResult Load(const std::string& path, bool forWriting, PendingSet* set, std::string* why,
                int* code);

// Writes the pending deliveries of `set` and then `added` (when given) to
// the aside file, commits it and renames it over `path`, which is then open
// in `set` in place of the old one. Parts are copied or made one at a time.
// An I/O failure ends the run as a run-time error; the old file stays.
void Rewrite(const std::string& path, const std::string& aside, PendingSet* set,
             const NewAnnouncement* added, PartSource source, const void* context);

// Appends one journal record and commits it; applies it to `set`.
void Append(PendingSet* set, Kind kind, size_t announcement, size_t delivery, uint16_t part,
            int32_t number);

// The text of part `part` of a delivery, read from the open file.
Part ReadPart(PendingSet& set, const Delivery& delivery, uint16_t part);

void Close(PendingSet* set);

// What a damaged file still holds, for its repair: the announcements read
// whole, each part sound, up to the first damage, and the journal records
// that are sound up to the first that is not (their places are those of
// the announcements kept). Where the journal is cut, no progress it might
// have told is believed: every delivery left may have been saved, by a
// save whose number is not known. `lost` says, per subboard, which files
// it will not get. The file stays open in `set`, read only.
struct Salvage {
  PendingSet set;
  std::vector<std::string> lost;
  bool opened = false;
};
Salvage SalvageFile(const std::string& path);

// CRC-32 (IEEE), as zip uses.
uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0);

}  // namespace pending_file
