// One TIC file into one announcement entry.
#pragma once

#include <string>

#include "platform/dos.h"

struct TicRecord {
  std::string area;
  std::string fileName;
  std::string desc;
};

// Reads the Area, File and Desc values of a TIC file; an I/O error ends the
// run.
TicRecord ReadTic(const std::string& path);

// Takes the keyword and value of one TIC line into the record; control
// bytes of the value become blanks.
void ApplyTicLine(TicRecord& tic, const std::string& line);

// A description cut for a line width of 50: head and rest.
void SplitDescription(const std::string& text, std::string* head, std::string* rest);

// The six pieces of a description: the Desc line and up to five more.
void DescriptionPieces(const std::string& desc, std::string pieces[6]);

// A File value of a TIC names a file in an outbound directory, nothing more:
// no path, no drive, no wildcard.
bool IsPlainFileName(const std::string& name);

// Where an entry goes and what it is checked against. The run writes the
// announcement file and the console and keeps the index; a preview prints
// the announcement and remembers names without writing anything.
struct TicSinks {
  void (*announce)(const std::string& line);
  void (*console)(const std::string& line);
  bool (*isAnnounced)(const std::string& key);
  // False when the key was present already.
  bool (*record)(const std::string& key, const std::string& payload);
};

// The handler of the TIC walk.
void ProcessTic(const dos::DirEntry& entry, const std::string& directory);
void ProcessTicWith(const dos::DirEntry& entry, const std::string& directory,
                    const TicSinks& out);
