// The fatal-error reporter: the exit step that explains every non-zero
// exit code in one console line, except the codes a batch file tests
// (exit_codes.h), which it leaves alone.
#pragma once

#include <string>

// Start-up: makes ReportFatalError the current exit step. Runs first of all
// modules, so that it is in place before any other can fail.
void FatalErrorStartup();

void ReportFatalError();

// The text for an exit code; codes without their own text share a default.
std::string FatalErrorText(int code);
