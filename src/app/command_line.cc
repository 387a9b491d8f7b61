/*
 * Reads the whole command line into a CommandLine first and acts on it second, so a bad argument
 * stops the program before it changes directory or starts a run. RunCommandLine answers help,
 * version and usage errors itself. Otherwise it enters the -C directories, sets the quiet mode and
 * returns the exit code of the dry run or the real one.
 */
#include "app/command_line.h"

#include <cstdio>

#include "app/dry_run.h"
#include "app/run.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/exit_codes.h"
#include "platform/version.h"

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // Every argument is read before any is acted on: a wrong one anywhere
  // is a usage error, even after -h.
  CommandLine cl;
  bool help = false;
  bool version = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      help = true;
    } else if (a == "-V" || a == "--version") {
      version = true;
    } else if (a == "-q" || a == "--quiet") {
      cl.quiet = true;
    } else if (a == "-n" || a == "--dry-run") {
      cl.dryRun = true;
    } else if (a == "-C") {
      // The size test comes first, so args[i + 1] is read only when it exists.
      if (i + 1 == args.size() || args[i + 1].empty()) {
        cl.action = CommandLine::Action::kUsageError;
        cl.error = "-C needs a directory";
        return cl;
      }
      // Stepping i past the value keeps it from being read as an option: "-C -q" names a directory
      // "-q" and leaves quiet off.
      cl.directories.push_back(args[++i]);
    } else {
      cl.action = CommandLine::Action::kUsageError;
      cl.error = "unknown argument " + a;
      return cl;
    }
  }
  // Help wins over version in either order: "-V -h" gives kHelp too.
  if (help) {
    cl.action = CommandLine::Action::kHelp;
  } else if (version) {
    cl.action = CommandLine::Action::kVersion;
  }
  return cl;
}

std::string UsageText() {
  return "Usage: korridan [-q] [-n] [-C DIR]\n"
         "       korridan -h | --help\n"
         "       korridan -V | --version\n"
         "Announces the files that arrived with TIC files, in korridan.$$$ and in the\n"
         "host BBS's message bases, as KORRIDAN.CFG in the current directory says.\n"
         "  -C DIR         work in DIR, as if started there\n"
         "  -q, --quiet    show only failures and the totals\n"
         "  -n, --dry-run  show what a run would announce; write nothing\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n";
}

int RunCommandLine(int argc, char** argv) {
  // Skips the program name; with argc 0 both ends are argv and the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine cl = ParseCommandLine(args);
  switch (cl.action) {
    case CommandLine::Action::kHelp:
      console::Write(UsageText());
      console::Flush();
      return 0;
    case CommandLine::Action::kVersion:
      console::WriteLine(std::string("korridan ") + kVersionText);
      console::Flush();
      return 0;
    case CommandLine::Action::kUsageError:
      console::Note("korridan: " + cl.error);
      std::fputs(UsageText().c_str(), stderr);
      return rt::kExitUsage;
    case CommandLine::Action::kRun:
      break;
  }
  // Comes before the run because KORRIDAN.CFG is opened by its bare name. Relative directories add
  // up: "-C a -C b" ends in a/b.
  for (const std::string& dir : cl.directories) {
    if (int e = dos::HostChangeDir(dir); e != dos::kOk) {
      console::Note("korridan: cannot work in " + dir + ": " + dos::ErrorPhrase(e));
      return rt::kExitNoConfig;
    }
  }
  console::SetQuiet(cl.quiet);
  return cl.dryRun ? RunDryRun() : RunAnnouncer();
}
