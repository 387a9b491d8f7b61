// Finding and reading the host BBS configuration, and the node files.
//
// The host directory is the current directory, else the SLBBS environment
// variable. The loaded record switches region locking on for a host of
// several nodes and chooses the clock of the pause.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/bbs_config.h"
#include "share/byte_file.h"

enum class HostFile : uint8_t { Config = 0, Nodes = 1, Chat = 2 };

// A set over HostFile, one bit per member.
struct HostFileSet {
  uint8_t bits = 0;
  constexpr HostFileSet() = default;
  constexpr HostFileSet(std::initializer_list<HostFile> files) {
    for (HostFile f : files) bits = static_cast<uint8_t>(bits | (1u << static_cast<unsigned>(f)));
  }
  constexpr bool Has(HostFile f) const { return (bits >> static_cast<unsigned>(f)) & 1u; }
};

inline constexpr size_t kHostDirCapacity = 60;
inline constexpr size_t kNodeRecordLength = 128;
inline constexpr size_t kChatRecordLength = 512;

// Start-up: seeds the pseudo-random generator from the time of day, closes
// what an earlier load left open, forgets the host directory and the
// record; registers the exit step that closes what a load left open.
void HostConfigStartup();
// Tests: the state before start-up; what a load left open is closed first.
// Registers nothing.
void ResetHostConfig();

// Finds, checks and reads CONFIG.SL2 and opens the selected files; true when
// everything selected was opened (what a failing load opened is closed
// again). A wrong version prints "Version mismatch -- Please run CONFIG
// program" and ends the run with exit code 1.
bool LoadHostConfig(HostFileSet selection);
// Closes whichever of CONFIG.SL2, NODES.SL2 and CHAT.SL2 a load opened.
void CloseHostConfig();

// Appends "\" unless `dir` is empty or ends in ":" or "\"; the result keeps
// within `capacity` characters.
void AddBackslash(std::string& dir, size_t capacity = 255);

// Finds CONFIG.SL2 as a node does: in *dir (empty: the current directory),
// else, when *dir is empty and orEnvironment holds, in the directory that
// SLBBS names. *dir ends as the directory prefix the file was looked up
// under; *size is the file's size. The run and the inspection tool share it.
bool LocateHostConfig(std::string* dir, bool orEnvironment, int64_t* size);
// A CONFIG.SL2 of any other size is of another version of the BBS: a node
// stops with "Version mismatch", the tool refuses it.
inline bool IsConfigOfThisVersion(int64_t size) {
  return size == static_cast<int64_t>(bbs_config::kSize);
}

// Why the last LoadHostConfig or OpenUserFile failed, for the sysop: the
// file, the paths tried and what was wrong. Empty after a success; the
// caller prints it.
struct HostFailure {
  std::string file;  // "CONFIG.SL2", "NODES.SL2", "CHAT.SL2" or "USER.SL2"
  std::string text;  // a sentence that starts with the file or its path
};
const HostFailure& LastHostFailure();
// The user-file module's failures are kept here as well.
void SetHostFailure(const std::string& file, const std::string& text);
void ClearHostFailure();

// The loaded record (all zero before a load) and the module's other state.
const BbsConfig& HostConfig();
const std::string& HostDir();
const std::array<uint8_t, kNodeRecordLength>& NodeRecord();
// The open node and chat files (tests and diagnostics).
ByteFile& NodesFile();
ByteFile& ChatFile();
