/*
 * Turns the exit code of a run into a sentence and puts it on the console and in the run log as
 * the program ends. Start-up only registers the reporter. When that step runs, it asks the runtime
 * for the code, drops zero and the plain codes, and looks up the rest in one constant table. The
 * lookup depends on nothing but its argument, so it gives the same answer at any time and for any
 * code.
 */
#include "fatal/fatal_error.h"

#include "platform/console.h"
#include "platform/exit_codes.h"
#include "platform/run_log.h"
#include "platform/runtime.h"

namespace {

// Shared tail of the rows that set askToReport. It has no leading separator, because each of those
// rows already ends in a comma or semicolon and a blank.
constexpr const char* kReportRequest = "report error number and address to programmer";
// Stands alone: it carries its own request to report, so the shared tail is not added to it.
constexpr const char* kDefaultText = "Unknown Error: Report Address and Error Code to Programmer";

// One row of the table. The text points at a string literal and the table is constexpr, so it
// needs no set-up at run time and is ready however early a run fails.
struct ErrorText {
  int code;
  const char* text;
  // When true, the text must end in its own separator, since the request is joined on directly;
  // when false, the text must be complete as it stands.
  bool askToReport;
};

// The codes have gaps, such as 37 to 49, 81 and 107 to 149, so a row's position says nothing about
// its code and the table cannot be indexed by it. Each code has one row; the ascending order only
// helps the reader, as the search does not rely on it.
constexpr ErrorText kTexts[] = {
    {1, "DOS error: invalid function number; internal program error; ", true},
    {2, "DOS error: file not found; file must exist", false},
    {3, "DOS error: path not found; subdirectory must exist", false},
    {4, "DOS error: too many open files; add to FILES=xx in CONFIG.SYS", false},
    {5, "DOS error: file access denied; check file attributes; check for SHARE", false},
    {6, "DOS error: invalid file handle; this should never happen, ", true},
    {7, "DOS error: memory control blocks destroyed; this should never happen, ", true},
    {8, "DOS error: insufficient memory; this should never happen, ", true},
    {9, "DOS error: invalid memory block address, ", true},
    {10, "DOS error: invalid environment, ", true},
    {11, "DOS error: invalid format, ", true},
    {12, "DOS error: invalid file access code; this should never happen, ", true},
    {13, "DOS error: invalid data, ", true},
    {14, "DOS error: this error doesn't exist", false},
    {15, "DOS error: invalid drive number", false},
    {16, "DOS error: cannot remove current directory", false},
    {17, "DOS error: cannot rename file across drives", false},
    {18, "DOS error: no more files", false},
    {19, "DOS error: cannot write on protected device", false},
    {20, "DOS error: unknown unit", false},
    {21, "DOS error: drive not ready", false},
    {22, "DOS error: unknown command", false},
    {23, "DOS error: data error", false},
    {24, "DOS error: bad request structure length", false},
    {25, "DOS error: seek error", false},
    {26, "DOS error: unknown media type", false},
    {27, "DOS error: sector not found", false},
    {28, "DOS error: printer paper alarm", false},
    {29, "DOS error: write fault", false},
    {30, "DOS error: read fault", false},
    {31, "DOS error: general failure", false},
    {32, "DOS error: sharing violation", false},
    {33, "DOS error: lock violation", false},
    {34, "DOS error: invalid disk change", false},
    {35, "DOS error: FCB unavailable", false},
    {36, "DOS error: sharing buffer overflow", false},
    {50, "DOS error: network request not supported", false},
    {51, "DOS error: remote computer not listening", false},
    {52, "DOS error: duplicate name on network", false},
    {53, "DOS error: network name not found", false},
    {54, "DOS error: network busy", false},
    {55, "DOS error: network device no longer exists", false},
    {56, "DOS error: net BIOS command limit exceeded", false},
    {57, "DOS error: network adaptor hardware error", false},
    {58, "DOS error: incorrect response from network", false},
    {59, "DOS error: unexpected network error", false},
    {60, "DOS error: incompatible remote adaptor", false},
    {61, "DOS error: print queue full", false},
    {62, "DOS error: not enough space for print file", false},
    {63, "DOS error: print file was deleted", false},
    {64, "DOS error: network name was deleted", false},
    {65, "DOS error: access denied", false},
    {66, "DOS error: incorrect network device type", false},
    {67, "DOS error: network name not found", false},
    {68, "DOS error: network name limit exceeded", false},
    {69, "DOS error: net BIOS session limit exceeded", false},
    {70, "DOS error: temporarily paused", false},
    {71, "DOS error: network request not accepted", false},
    {72, "DOS error: print or disk redirection is paused", false},
    {80, "DOS error: file exists", false},
    {82, "DOS error: cannot make directory entry", false},
    {83, "DOS error: fail on INT 24", false},
    {84, "DOS error: too many redirections", false},
    {85, "DOS error: duplicate redirection", false},
    {86, "DOS error: invalid password", false},
    {87, "DOS error: invalid parameter", false},
    {88, "DOS error: network device fault", false},
    {100, "I/O error: disk read error; read past end of file. corrupted file?", false},
    {101, "I/O error: disk write error; disk full", false},
    {102, "I/O error: file not assigned, this should never happen, ", true},
    {103, "I/O error: file not open", false},
    {104, "I/O error: file not open for input, ", true},
    {105, "I/O error: file not open for output, ", true},
    {106, "I/O error: invalid numeric format, check text file", false},
    {150, "Critical I/O error: disk is write-protected", false},
    {151, "Critical I/O error: unkown unit", false},
    {152, "Critical I/O error: drive not ready", false},
    {153, "Critical I/O error: unkown command, this should never happen, ", true},
    {154, "Critical I/O error: CRC error in data, this should never happen, ", true},
    {155, "Critical I/O error: bad drive request structure length", false},
    {156, "Critical I/O error: disk seek error", false},
    {157, "Critical I/O error: unkown media type", false},
    {158, "Critical I/O error: sector not found, check disk integrity", false},
    {159, "Critical I/O error: printer out of paper, add some", false},
    {160, "Critical I/O error: device write fault", false},
    {161, "Critical I/O error: device read fault", false},
    {162, "Critical I/O error: hardware failure; FYI, this is 'bad'", false},
    {200, "FATAL error: division by zero, undefined", false},
    {201, "FATAL error: range check error, this should never happen, ", true},
    {202, "FATAL error: stack overflow, this should normally not happen, ", true},
    {203, "FATAL error: heap overflow error, this should normally not happen, ", true},
    {204, "FATAL error: invalid pointer operation, this should not happen, ", true},
    {205, "FATAL error: floating point operation, this should not happen, ", true},
    {206, "FATAL error: floating point underflow", false},
    {207, "FATAL error: invalid floating point operation, check range of variables, ", true},
    {208, "FATAL error: overlay manager not installed, ", true},
    {209, "FATAL error: overlay file read error, check integrity of files", false},
    {210, "FATAL error: i don't say OOP, I say oops", false},
    {211, "FATAL error: call to abstract method, OOPs", false},
    {212, "FATAL error: stream registration error, OOPs", false},
    {213, "FATAL error: collection index out of range, OOPs", false},
    {214, "FATAL error: collection overflow error, OOPs", false},
    {300, "MODEM error: Carrier Lost -- Aborting", false},
};

}  // namespace

// Code 2 gives its row's text unchanged. Code 9 gives "DOS error: invalid memory block address,
// report error number and address to programmer". Code 81 has no row, so it gets the default, as
// does a negative code.
std::string FatalErrorText(int code) {
  // A plain scan from the top: were a code entered twice, the first row would win and the second
  // would never be seen.
  for (const ErrorText& row : kTexts) {
    if (row.code == code) {
      // A copy, so that the tail can be added without touching the constant row.
      std::string text = row.text;
      if (row.askToReport) text += kReportRequest;
      return text;
    }
  }
  return kDefaultText;
}

// Takes no argument because it is registered as an exit step; the code is fetched when the step
// runs, so it is the one the run ends with and not the one at registration.
void ReportFatalError() {
  int code = rt::ExitCode();
  // The codes a batch file tests say what happened by themselves; the run
  // has said why on standard error.
  if (code == 0 || rt::IsPlainExitCode(code)) return;
  // Built once, so that the console and the log carry the same wording.
  std::string text = FatalErrorText(code);
  console::WriteKept(text);
  // Only the log line gets the number. For code 5 it ends in "check for SHARE (exit code 5)",
  // which also tells apart the codes that share the default text.
  run_log::Line('!', text + " (exit code " + std::to_string(code) + ")");
}

// Hands over the function's address without calling it, so nothing is reported at start-up.
void FatalErrorStartup() {
  rt::AddExitStep(&ReportFatalError);
}
