// The subboard directory: SUBBOARD.SL2 (or the file directories of
// FILEDIR.SL2) loaded once into a list in tree order, and looked up by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class DirectoryKind : uint8_t { Subboards = 0, FileDirs = 1 };

inline constexpr size_t kBaseDirCapacity = 60;

struct SubboardEntry {
  std::string name;     // counted string[8]; the key of lookups
  std::string baseDir;  // directory of the message base files, ends in "\"
  std::string title;
  uint16_t attrWord = 0;
  uint32_t attrSet = 0;
  uint8_t attrFlag = 0;
  int32_t recordNumber = 0;
  SubboardEntry* next = nullptr;  // owned by the list
  // Subboards
  uint32_t attrSet2 = 0;
  std::string attrText;
  uint8_t attrByte = 0;
  // FileDirs
  std::string fileDir;  // with a closing backslash and a drive letter
  uint8_t fileByte1 = 0;
  uint8_t fileByte2 = 0;
  uint16_t fileWord1 = 0;
  uint16_t fileWord2 = 0;
  bool dirDiffers = false;
  int16_t drive = 0;  // 1 = A:
};

// Replaces the list by the entries of DataDir + SUBBOARD.SL2 (or
// FILEDIR.SL2) in tree order. A file that cannot be opened leaves the list
// empty; damaged tree links end the run (READ, code 100).
void LoadSubboards(DirectoryKind kind);
// Why the last load left the list empty, for the sysop: the file's path
// and what was wrong with it. Empty when the load found entries.
const std::string& SubboardLoadProblem();

// The last entry whose name equals `key`, else the first whose name begins
// with it, else the first whose name contains it (a non-empty key); bytes
// are compared as they are. nullptr when none.
SubboardEntry* FindSubboard(std::string_view key);

// The fields of a message base's BaseInfo block that describe its
// subboard; the message base decodes them.
struct SubboardBaseInfo {
  std::string title;
  uint16_t attrWord = 0;
  uint32_t attrSet = 0;
  uint32_t attrSet2 = 0;
  uint8_t attrFlag = 0;
  std::string attrText;
  uint8_t attrByte = 0;
};

// Copies `info` into the entry of that name, and the override into baseDir
// when it is not empty. A name that is not found changes nothing.
void RefreshSubboard(std::string_view name, const SubboardBaseInfo& info,
                     std::string_view dirOverride);

void FreeSubboards();

// The head of the list (nullptr when empty).
SubboardEntry* FirstSubboard();
