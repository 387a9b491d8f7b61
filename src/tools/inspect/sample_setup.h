// The demo's sample setup: a two-node host BBS living on DOS drive C: of an
// emulator, a TIC tree with a handful of files waiting to be announced, and
// a commented KORRIDAN.CFG whose DRIVE line maps C: to the setup's directory.
//
//   host path                  DOS path
//   DIR/KORRIDAN.CFG           (korridan runs in DIR)
//   DIR/bbs/CONFIG.SL2         C:\BBS\ (found through SLBBS)
//   DIR/bbs/data/*.SL2         C:\BBS\DATA\ (the DataDir)
//   DIR/bbs/msg/               C:\BBS\MSG\ (GENERAL and FILES)
//   DIR/mail/tic/AREA/*.TIC    C:\MAIL\TIC\ and its subdirectories
//   DIR/files/out, hatch       C:\FILES\OUT\ and C:\FILES\HATCH\ (the files)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample_setup {

// The value of SLBBS under which korridan finds the sample's CONFIG.SL2.
inline constexpr const char* kSlbbs = "C:\\BBS\\";

struct SampleFile {
  const char* area;      // the TIC's Area, also its subdirectory of the tree
  const char* ticName;   // the TIC file
  const char* name;      // the announced file
  const char* outbound;  // "out" or "hatch", below DIR/files
  int32_t size;
  const char* desc;
};

// In the order a run walks them (areas, then TIC names, in byte order).
const std::vector<SampleFile>& SampleFiles();

struct SampleMessage {
  const char* subboard;
  const char* from;
  const char* to;
  const char* subject;
  int32_t replyTo;  // as SaveMessage takes it: 0, or minus a message number
  int daysAgo;
  int hour, minute;
  std::vector<const char*> lines;
};

// The messages already in the bases, in saving order.
const std::vector<SampleMessage>& SampleMessages();

// Writes the setup into `dir`, which must be missing or an empty directory.
// Failures throw std::runtime_error naming what went wrong. The host files
// are written by the host builder; the existing messages are saved by the
// program's own message base, so the process's current directory and drive
// C: are changed while it runs (the directory is put back).
void WriteSampleSetup(const std::string& dir);

}  // namespace sample_setup
