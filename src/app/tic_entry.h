// One TIC file into one announcement entry.
#pragma once

#include <cstdint>
#include <string>

#include "app/config.h"
#include "app/outbound_dirs.h"
#include "platform/dos.h"

struct TicRecord {
  std::string area;
  std::string fileName;
  std::string desc;
};

// Reads the Area, File and Desc values of a TIC file; an I/O error ends the
// run. `utf8`: as ApplyTicLine.
TicRecord ReadTic(const std::string& path, bool utf8 = false);

// Takes the keyword and value of one TIC line into the record; control
// bytes of the value become blanks. With `utf8` (CHARSET UTF-8) the Area
// and Desc values are taken from UTF-8 into code page 437 first, one byte
// a character, "?" for what it cannot hold. The File value keeps its
// bytes: it is a name to be found, not text to be shown.
void ApplyTicLine(TicRecord& tic, const std::string& line, bool utf8 = false);

// A description cut for a line width of 50: head and rest.
void SplitDescription(const std::string& text, std::string* head, std::string* rest);

// The six pieces of a description: the Desc line and up to five more.
void DescriptionPieces(const std::string& desc, std::string pieces[6]);

// A File value of a TIC names a file in an outbound directory, nothing more:
// no path, no drive, no wildcard.
bool IsPlainFileName(const std::string& name);

// What the entries of a run add up to.
struct RunTotals {
  uint16_t AnnouncedCount = 0;
  // 64-bit: a total of large files must not wrap.
  int64_t AnnouncedBytes = 0;
};

enum class TicVerdict {
  kNotPlainName,      // the File value would choose a path
  kNotFound,          // in none of the outbound directories
  kAlreadyAnnounced,  // its name is announced already
  kAnnounce,
};

// One TIC judged: what it says, where its file lies and how large it is.
struct TicEntry {
  TicRecord tic;
  TicVerdict verdict = TicVerdict::kNotFound;
  std::string key;    // the name as it is announced: upper case
  std::string path;   // the file, in the first outbound directory holding it
  bool sized = false;  // false: it could not be opened to be sized
  int sizeError = 0;   // then the DOS error of that open
  int64_t size = 0;
};

// What the text of one announced entry needs.
struct AnnouncedEntry {
  std::string area;
  std::string fileName;
  bool sized = false;  // false: its size is <ERROR>
  int64_t size = 0;
  std::string pieces[6];  // of the description
};

AnnouncedEntry AnnouncedFrom(const TicEntry& entry);

// Whether the name `key` is announced already.
using AnnouncedQuery = bool (*)(void* context, const std::string& key);

// Reads the TIC at `ticPath` and judges it against the outbound directories
// of `config`, as `outbound` lists them, and the names already announced.
// An I/O error reading the TIC, or the size of a file that opened, ends the
// run.
TicEntry EvaluateTic(const std::string& ticPath, const AnnouncerConfig& config,
                     AnnouncedQuery isAnnounced, void* context, OutboundDirs& outbound);

// The same with any callable `bool(const std::string& key)`.
template <typename Ask>
TicEntry EvaluateTic(const std::string& ticPath, const AnnouncerConfig& config, Ask ask,
                     OutboundDirs& outbound) {
  return EvaluateTic(
      ticPath, config,
      [](void* c, const std::string& key) -> bool { return (*static_cast<Ask*>(c))(key); }, &ask,
      outbound);
}
// One TIC on its own, with listings of its own.
template <typename Ask>
TicEntry EvaluateTic(const std::string& ticPath, const AnnouncerConfig& config, Ask ask) {
  OutboundDirs outbound;
  return EvaluateTic(ticPath, config, ask, outbound);
}
