// The DOS services the program relies on, rebuilt over the host OS.
//
// Every OS call of the program goes through the table `dos::calls`. The
// wrappers below are what the rest of the program uses; a test replaces one
// entry of the table (see tests/support/dos_fixture.h and the torture gate in
// tests/torture/call_gate.cc) to inject a fault or to fix the clock, and
// restores it afterwards.
//
// Paths are DOS paths: "\" and "/" both separate, "C:" names a drive that a
// DRIVE line maps to a host directory (drive_map.h), and names are matched
// without regard to ASCII case. Every call answers a DOS error code, 0 for
// success (dos_errors.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dos {

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// Attribute bits of a directory entry and of a find-first mask.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrAll = 0x3F,  // every bit above: a search that sees every entry
};

// One entry as find-first/find-next return it. `name` is upper case, 8.3.
struct DirEntry {
  uint8_t attr = 0;
  uint16_t time = 0;  // DOS packed time
  uint16_t date = 0;  // DOS packed date
  int64_t size = 0;   // 64-bit: host files may pass 2 GiB
  std::string name;
  // The name as the host spells it (empty when unknown): the directory
  // followed by it opens the entry without a search for its case.
  std::string hostName;
};

// The state of one search. A listing is taken at find-first, so that the
// caller may open and write other files between two find-next calls.
struct FindState {
  std::vector<DirEntry> entries;
  size_t next = 0;
};

enum class Access {
  kReadWrite,  // open mode 42h: read/write, deny none
  kReadOnly,   // read only, deny none
  // Read only, for a file that a listing has just shown: the name is opened
  // as spelt with no status taken first (the case-insensitive search only
  // when that fails), and a directory is not refused here: its reads
  // answer 5 instead.
  kReadListed,
};

struct Date {
  int year = 1980;   // full year
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int weekday = 2;   // 0 = Sunday
};

struct Time {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

enum class LockMode { kLock = 0, kUnlock = 1 };

// What path resolution and listings need to know of a host entry.
struct HostStatus {
  bool isDirectory = false;
  bool isRegular = false;
  bool ownerCannotWrite = false;
  // The host's own hidden and system attributes (Windows); a POSIX host
  // has none, its hidden files are those named with a leading full stop.
  bool hidden = false;
  bool system = false;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanos = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};

// What a host listing tells of an entry without a status of its own.
enum class HostKind : uint8_t {
  kRegular,
  kDirectory,
  kOther,    // a device, pipe or socket: nothing DOS could hold
  kUnknown,  // a link, or a host that does not say: only a status tells
};

struct HostEntry {
  std::string name;
  HostKind kind = HostKind::kUnknown;
  bool hidden = false;  // as in HostStatus
  bool system = false;
};

// Two paths with the same identity name the same file or directory.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// The call table, declared once: X(field, Name, result, parameters) for
// each entry. The list yields the struct, each host's native table (its
// functions are named Posix##Name and Win##Name) and the entries' names, so
// that a test that must account for every entry learns of a new one.
// Entries are plain function pointers on purpose: a test swaps one of them
// and the rest stay real.
#define KORRIDAN_DOS_CALLS(X)                                                       \
  X(open, Open, int, (const std::string& path, Access access, Handle* out))         \
  /* create or truncate */                                                          \
  X(create, Create, int, (const std::string& path, Handle* out))                    \
  /* Positioned transfers; *done receives the bytes moved (a short read is   */     \
  /* not an error here, the caller decides what it means).                   */     \
  X(read, Read, int, (Handle h, int64_t pos, void* buf, size_t count, size_t* done)) \
  X(write, Write, int,                                                              \
    (Handle h, int64_t pos, const void* buf, size_t count, size_t* done))           \
  X(size, Size, int, (Handle h, int64_t* out))                                      \
  X(close, Close, int, (Handle h))                                                  \
  X(lock, Lock, int, (Handle h, LockMode mode, int64_t pos, int64_t len))           \
  X(commit, Commit, int, (Handle h))                                                \
  X(dup, Dup, int, (Handle h, Handle* out))                                         \
  X(findFirst, FindFirst, int,                                                      \
    (const std::string& pattern, uint8_t attr, FindState* state, DirEntry* out))    \
  X(findNext, FindNext, int, (FindState* state, DirEntry* out))                     \
  X(getDate, GetDate, void, (Date* out))                                            \
  X(getTime, GetTime, void, (Time* out))                                            \
  X(setDate, SetDate, void, (const Date& date))                                     \
  /* BIOS tick count since midnight, 18.2 ticks a second. */                        \
  X(ticks, Ticks, uint32_t, ())                                                     \
  X(version, Version, void, (int* major, int* minor))                               \
  /* False when the variable is not set. */                                         \
  X(getEnv, GetEnv, bool, (const std::string& name, std::string* value))            \
  /* 0 = A:, 1 = B:, 2 = C: ...; -1 when the current directory lies on no   */      \
  /* mapped drive.                                                          */      \
  X(currentDrive, CurrentDrive, int, ())                                            \
  /* Gives the processor away for a moment (the multitasker's slice). */            \
  X(idle, Idle, void, ())                                                           \
  /* The host calls under path resolution and listings, on host paths, so  */       \
  /* that a test can fail any one of them. Each answers a DOS error code:  */       \
  /* status 2 when the entry is missing, 3 when a parent is not a          */       \
  /* directory. The status follows links.                                  */       \
  X(hostStatus, HostStatus, int, (const std::string& hostPath, HostStatus* out))    \
  /* The names in a host directory, "." and ".." left out, in host order. */        \
  X(hostList, HostList, int, (const std::string& hostDir, std::vector<std::string>* names)) \
  /* The same listing with each entry's kind, as the host's directory tells */      \
  /* it without a status of the entry.                                      */      \
  X(hostListKinds, HostListKinds, int,                                              \
    (const std::string& hostDir, std::vector<HostEntry>* entries))                  \
  X(hostCurrentDir, HostCurrentDir, int, (std::string* out))                        \
  /* The identity of what a DOS path names, links followed. */                      \
  X(fileId, FileId, int, (const std::string& dosPath, FileId* out))                 \
  /* Creates a file that must not exist yet (80 when it does), so that two  */      \
  /* runs creating one file cannot truncate each other's.                   */      \
  X(createNew, CreateNew, int, (const std::string& path, Handle* out))              \
  /* Gives `from` the name `to` in one step, replacing a file of that name. */      \
  X(rename, Rename, int, (const std::string& from, const std::string& to))          \
  /* *same: `path` names the file open under `h` (false when it names none). */     \
  X(sameFile, SameFile, int, (Handle h, const std::string& path, bool* same))       \
  /* Deletes a file (2 when there is none). */                                       \
  X(remove, Remove, int, (const std::string& path))                                 \
  /* What the companion tools do on host paths beyond the program's calls   */      \
  /* (the program changes its directory only for -C, before anything else). */      \
  X(hostChangeDir, HostChangeDir, int, (const std::string& hostDir))                \
  /* Whether an output stream (1 = standard output) is a terminal. */               \
  X(isTerminal, IsTerminal, bool, (int stream))                                     \
  /* A whole file of at most `limit` bytes; *cut is set when it is longer   */      \
  /* and *out then holds its first `limit` bytes.                           */      \
  X(hostReadFile, HostReadFile, int,                                                \
    (const std::string& hostPath, size_t limit, std::string* out, bool* cut))       \
  /* Creates or truncates the file, parent directories included. */                 \
  X(hostWriteFile, HostWriteFile, int, (const std::string& hostPath, const std::string& bytes)) \
  X(hostMakeDirs, HostMakeDirs, int, (const std::string& hostDir))                  \
  /* Seconds since 1970-01-01 00:00 UTC, for stamps in other systems' files. */     \
  X(unixSeconds, UnixSeconds, int64_t, ())                                          \
  /* A read-only view of the first `length` bytes of an open file, which    */      \
  /* must hold them (the caller checks its size first). The view never      */      \
  /* faults: should another program cut the file short, the bytes cut off   */      \
  /* read as zeros from then on and mapCuts counts each such page. An       */      \
  /* error leaves *out null; the caller then reads the file instead.        */      \
  X(map, Map, int, (Handle h, int64_t length, const uint8_t** out))                 \
  X(unmap, Unmap, int, (const uint8_t* view, int64_t length))                       \
  /* Pages of views found cut off since the program started. */                     \
  X(mapCuts, MapCuts, uint32_t, ())

struct Calls {
#define KORRIDAN_DOS_CALL_FIELD(field, Name, result, parameters) result(*field) parameters;
  KORRIDAN_DOS_CALLS(KORRIDAN_DOS_CALL_FIELD)
#undef KORRIDAN_DOS_CALL_FIELD
};

// The entries' names, in the table's order.
inline constexpr const char* kCallNames[] = {
#define KORRIDAN_DOS_CALL_NAME(field, Name, result, parameters) #field,
    KORRIDAN_DOS_CALLS(KORRIDAN_DOS_CALL_NAME)
#undef KORRIDAN_DOS_CALL_NAME
};

// The names of the entries in which two tables hold the same function.
std::vector<std::string> SameEntries(const Calls& a, const Calls& b);

extern Calls calls;

// The table as the host OS fills it; tests restore entries from here.
const Calls& NativeCalls();

inline int Open(const std::string& path, Access access, Handle* out) {
  return calls.open(path, access, out);
}
inline int Create(const std::string& path, Handle* out) { return calls.create(path, out); }
inline int Read(Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  return calls.read(h, pos, buf, count, done);
}
inline int Write(Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  return calls.write(h, pos, buf, count, done);
}
inline int FileSize(Handle h, int64_t* out) { return calls.size(h, out); }
inline int Close(Handle h) { return calls.close(h); }
inline int LockRange(Handle h, LockMode mode, int64_t pos, int64_t len) {
  return calls.lock(h, mode, pos, len);
}
inline int Commit(Handle h) { return calls.commit(h); }
inline int Dup(Handle h, Handle* out) { return calls.dup(h, out); }
inline int FindFirst(const std::string& pattern, uint8_t attr, FindState* state,
                     DirEntry* out) {
  return calls.findFirst(pattern, attr, state, out);
}
inline int FindNext(FindState* state, DirEntry* out) { return calls.findNext(state, out); }
inline Date GetDate() {
  Date d;
  calls.getDate(&d);
  return d;
}
inline Time GetTime() {
  Time t;
  calls.getTime(&t);
  return t;
}
inline void SetDate(const Date& d) { calls.setDate(d); }
inline uint32_t Ticks() { return calls.ticks(); }
inline void Version(int* major, int* minor) { calls.version(major, minor); }
inline bool GetEnv(const std::string& name, std::string* value) {
  return calls.getEnv(name, value);
}
inline int CurrentDrive() { return calls.currentDrive(); }
inline void Idle() { calls.idle(); }
inline int GetFileId(const std::string& dosPath, FileId* out) { return calls.fileId(dosPath, out); }
inline int CreateNew(const std::string& path, Handle* out) { return calls.createNew(path, out); }
inline int Rename(const std::string& from, const std::string& to) {
  return calls.rename(from, to);
}
inline int SameFile(Handle h, const std::string& path, bool* same) {
  return calls.sameFile(h, path, same);
}
inline int Remove(const std::string& path) { return calls.remove(path); }
inline int HostChangeDir(const std::string& hostDir) { return calls.hostChangeDir(hostDir); }
inline bool IsTerminal(int stream) { return calls.isTerminal(stream); }
inline int HostReadFile(const std::string& hostPath, size_t limit, std::string* out, bool* cut) {
  return calls.hostReadFile(hostPath, limit, out, cut);
}
inline int HostWriteFile(const std::string& hostPath, const std::string& bytes) {
  return calls.hostWriteFile(hostPath, bytes);
}
inline int HostMakeDirs(const std::string& hostDir) { return calls.hostMakeDirs(hostDir); }
inline int64_t UnixSeconds() { return calls.unixSeconds(); }
inline int Map(Handle h, int64_t length, const uint8_t** out) { return calls.map(h, length, out); }
inline int Unmap(const uint8_t* view, int64_t length) { return calls.unmap(view, length); }
inline uint32_t MapCuts() { return calls.mapCuts(); }

// A DOS directory listed once for several searches in it. Find-first takes
// a status of every entry it answers; a search of a listing takes one only
// of the links and of the entries whose kind the host did not say, of the
// first entry it answers, and of "." and "..". Its entries therefore carry the name, the host's spelling
// and the directory, hidden and archive bits, and leave the read-only bit,
// the size and the time at 0: for a caller that needs no more.
struct DirListing {
  struct Name {
    std::string hostName;
    HostKind kind = HostKind::kUnknown;
    bool hidden = false;  // the host's attributes, as its listing tells them
    bool system = false;
    // Once a search took the status of an entry of unknown kind: the kind
    // it has, and the error of that status (2 and 3: no entry at all).
    bool statused = false;
    int statusError = 0;
  };
  std::string hostDir;
  std::vector<Name> names;  // those that fit 8.3, in host order
  // Learnt at the first search that needs them.
  int isRoot = -1;  // the root of a drive or of the host: no "." and ".."
};

// Lists `dosDir` (a directory prefix as find-first splits it off a
// pattern: empty, "C:", or ending in a separator). Answers what find-first
// answers for a pattern in that directory when the directory cannot be
// listed.
int ListDirectory(const std::string& dosDir, DirListing* out);

// The entries a find-first for `namePattern` (no separator) with `attr`
// in the listed directory answers, in its order, "." and ".." included;
// the same error when it fails (18 when nothing matches).
int SearchListing(DirListing& listing, const std::string& namePattern, uint8_t attr,
                  std::vector<DirEntry>* out);

}  // namespace dos
