// One TIC file into one announcement entry.
#pragma once

#include <cstdint>
#include <string>

#include "app/config.h"
#include "app/outbound_dirs.h"
#include "platform/dos.h"

struct Wording;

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

using AnnouncedQuery = bool (*)(const std::string& key);

// Reads the TIC at `ticPath` and judges it against the outbound directories
// of `config`, as `outbound` lists them, and the names already announced.
// An I/O error reading the TIC, or the size of a file that opened, ends the
// run.
TicEntry EvaluateTic(const std::string& ticPath, const AnnouncerConfig& config,
                     AnnouncedQuery isAnnounced, OutboundDirs& outbound);
// One TIC on its own, with listings of its own.
TicEntry EvaluateTic(const std::string& ticPath, const AnnouncerConfig& config,
                     AnnouncedQuery isAnnounced);

// Where an entry goes and what it is checked against. The run writes the
// announcement file and the console and keeps the index; a preview prints
// the announcement and remembers names without writing anything.
struct TicSinks {
  void (*announce)(const std::string& line);
  void (*console)(const std::string& line);
  AnnouncedQuery isAnnounced;
  // False when the key was present already.
  bool (*record)(const std::string& key, const std::string& payload);
  // The console lines that stay under -q: a file not found or refused,
  // and the file and length of one that could not be sized. Null: console.
  void (*kept)(const std::string& line) = nullptr;
  // Each entry once its lines are out (the run's log); null for none.
  void (*judged)(const TicEntry& entry) = nullptr;
  // The wording of the announcement's lines; null: the default.
  const Wording* wording = nullptr;
};

// The lines of a judged entry; an entry announced is recorded, and counted
// in `totals` when it was sized.
void EmitTic(const TicEntry& entry, const TicSinks& out, RunTotals& totals);

// One TIC of the walk: its "Processing" line before it is read, then its
// evaluation and its lines. `outbound` is the walk's, so that each outbound
// directory is listed once however many TICs search it.
void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const AnnouncerConfig& config, const TicSinks& out, RunTotals& totals,
                    OutboundDirs& outbound);
// One TIC on its own, with listings of its own.
void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const AnnouncerConfig& config, const TicSinks& out, RunTotals& totals);
