// korridan-inspect: looks into a host BBS, its message bases, the hatched-
// file index and a TIC tree. Opens host files read-only, except `repair`
// (message bases' free lists); `forget` changes the index.
#pragma once

#include <string>
#include <vector>

// Exit codes of the tool.
inline constexpr int kInspectOk = 0;
inline constexpr int kInspectFault = 1;  // a file is missing or damaged
inline constexpr int kInspectUsage = 64;  // a wrong command line, as korridan's
inline constexpr int kInspectPending = 69;  // deliveries are pending (preview, pending)
inline constexpr int kInspectBusy = 75;   // a run kept Korridan.DAT through the wait

struct InspectArgs {
  std::vector<std::string> words;   // the command and its operands
  std::vector<std::string> drives;  // --drive C:=/srv/bbs
  std::string bbsDir;               // --bbs DIR: where CONFIG.SL2 lies
  // The index check and repair work on: --index FILE, else Korridan.DAT of
  // the directory the tool was started in, found before --bbs moves it.
  std::string indexPath;
  bool indexGiven = false;
  bool raw = false;                 // --raw: colour codes as stored
};

// Prints "korridan-inspect: " and the message on standard error.
void InspectError(const std::string& message);

int InspectMain(int argc, char** argv);
