#include "tools/inspect/inspect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/config.h"
#include "index/index_format.h"
#include "app/modules.h"
#include "fatal/fatal_error.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/drive_map.h"
#include "platform/runtime.h"
#include "platform/version.h"
#include "tools/inspect/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: korridan-inspect [options] COMMAND [ARGS]\n"
    "\n"
    "Looks into a host BBS, its message bases, the hatched-file index and a TIC\n"
    "tree. Host files are only read; only `forget' (the index), `pending drop'\n"
    "(./Korridan.PND) and `repair' (message bases, the index and ./Korridan.PND)\n"
    "change a file.\n"
    "\n"
    "commands:\n"
    "  subboards                 list the subboards: name, title, directory, messages\n"
    "  messages SUBBOARD         list the messages of a subboard\n"
    "  show SUBBOARD NUMBER      show one message: header and text\n"
    "  check [SUBBOARD]          check one message base, or all of them and the\n"
    "                            index (./Korridan.DAT, or --index FILE)\n"
    "  repair [SUBBOARD]         mend what cut-short saves left in one message base\n"
    "                            or all of them (link a half-linked message, free\n"
    "                            records nothing reaches); without SUBBOARD also\n"
    "                            rebuild a damaged index from the names it still\n"
    "                            reaches, keeping the old file as .BAK, and a\n"
    "                            damaged ./Korridan.PND; safe while nodes run\n"
    "  index [FILE]              list the names in a hatched-file index\n"
    "                            (default Korridan.DAT)\n"
    "  forget NAME [FILE]        remove a name from the index, so that the file\n"
    "                            is announced again\n"
    "  preview [DIR]             print the announcement a run in DIR (default .)\n"
    "                            would write, changing nothing; exit 69 when\n"
    "                            messages of earlier runs are still pending\n"
    "  pending                   list the messages ./Korridan.PND still has to post,\n"
    "                            one line per subboard and announcement (its ID)\n"
    "  pending drop ID           give one of them up; names the files that subboard\n"
    "                            will then not get\n"
    "  sample DIR                write a sample setup (BBS, TIC tree, KORRIDAN.CFG)\n"
    "\n"
    "options:\n"
    "  --bbs DIR                 the BBS directory (where CONFIG.SL2 lies); default\n"
    "                            the current directory, else $SLBBS; a DOS path\n"
    "                            such as C:\\BBS goes through the drive map\n"
    "  --drive L:=DIR            map DOS drive L: to a host directory (repeatable);\n"
    "                            DRIVE lines of ./KORRIDAN.CFG are read as well\n"
    "  --index FILE              the index for check and repair (default\n"
    "                            Korridan.DAT where the tool was started)\n"
    "  --raw                     show colour codes as stored\n"
    "  -h, --help                this text\n"
    "  -V, --version             the version\n"
    "\n"
    "exit codes: 0 all well, 1 a file missing or damaged, 64 a wrong command\n"
    "line, 69 messages still pending (preview, pending), 75 a run kept the\n"
    "index through the 60-second wait\n";

struct Command {
  const char* name;
  size_t minOperands;
  size_t maxOperands;
  int (*run)(const InspectArgs&);
};

constexpr Command kCommands[] = {
    {"subboards", 0, 0, &CmdSubboards}, {"messages", 1, 1, &CmdMessages},
    {"show", 2, 2, &CmdShow},           {"check", 0, 1, &CmdCheckAll},
    {"repair", 0, 1, &CmdRepair},
    {"index", 0, 1, &CmdIndex},         {"forget", 1, 2, &CmdForget},
    {"preview", 0, 1, &CmdPreview},     {"sample", 1, 1, &CmdSample},
    {"pending", 0, 2, &CmdPending},
};

int Usage(const std::string& message) {
  InspectError(message);
  std::fputs(kUsage, stderr);
  return kInspectUsage;
}

// Any end of the run that the program's modules take (a run-time error,
// a stop of the shared-file layer) has printed its lines by now; the tool
// reports it as a damaged or unreadable file.
[[noreturn]] void EndOfRun(int code, bool) {
  console::Flush();
  std::exit(code == 0 ? kInspectOk : kInspectFault);
}

// A --bbs value in DOS form (C:\BBS, BBS\DATA) means what it means to the
// BBS's nodes: it goes through the drive map as the BBS's own paths do. A
// host path is taken as it is.
bool IsDosForm(const std::string& path) {
  return dos::HasDriveLetter(path) || path.find('\\') != std::string::npos;
}

// The host directory of a DOS-form --bbs value; false after a message.
bool ResolveBbsDir(std::string* bbsDir) {
  std::string host;
  bool missing = false;
  // The tool names its own option; the program's hint speaks of KORRIDAN.CFG.
  dos::SetUnmappedDriveReport(nullptr);
  int e = dos::ResolvePath(*bbsDir, &host, &missing);
  dos::SetUnmappedDriveReport(&NoteUnmappedDrive);
  if (e == dos::kInvalidDrive && dos::HasDriveLetter(*bbsDir)) {
    std::string drive(1, dos::UpperAsciiChar((*bbsDir)[0]));
    InspectError("--bbs " + *bbsDir + ": drive " + drive +
                 ": is not mapped to a directory; give --drive " + drive +
                 ":=DIR, or a line \"DRIVE " + drive + ": <directory>\" in ./KORRIDAN.CFG");
    return false;
  }
  if (e != 0 || missing) {
    InspectError(*bbsDir + ": no such directory");
    return false;
  }
  *bbsDir = host;
  return true;
}

}  // namespace

void InspectError(const std::string& message) {
  console::Flush();
  std::fprintf(stderr, "korridan-inspect: %s\n", message.c_str());
}

int InspectMain(int argc, char** argv) {
  StartModules();
  rt::SetEndHook(&EndOfRun);

  InspectArgs args;
  // Every argument is read before any is acted on: a wrong one anywhere is
  // a usage error, even after --help.
  bool help = false;
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--version" || a == "-V") {
      version = true;
    } else if (a == "--raw") {
      args.raw = true;
    } else if (a == "--bbs" || a == "--drive" || a == "--index") {
      if (i + 1 >= argc) return Usage(std::string(a) + " needs a value");
      if (a == "--bbs") {
        args.bbsDir = argv[++i];
      } else if (a == "--drive") {
        args.drives.emplace_back(argv[++i]);
      } else {
        args.indexPath = argv[++i];
        args.indexGiven = true;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + std::string(a));
    } else {
      args.words.emplace_back(a);
    }
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return kInspectOk;
  }
  if (version) {
    std::printf("korridan-inspect %s\n", kVersionText);
    return kInspectOk;
  }
  if (args.words.empty()) return Usage("no command given");
  // The index is the one where the tool was started: --bbs moves the tool
  // into the BBS directory before check and repair look for it.
  // A relative --index means where it was typed, too.
  if (!args.indexGiven) args.indexPath = kIndexFileName;
  const std::string& ip = args.indexPath;
  const bool relative =
      !ip.empty() && ip[0] != '/' && ip[0] != '\\' && !dos::HasDriveLetter(ip);
  if (!args.bbsDir.empty() && relative) {
    std::string start;
    if (dos::calls.hostCurrentDir(&start) != dos::kOk || start.empty()) start = ".";
    args.indexPath = start + "/" + args.indexPath;
  }
  // The sysop's own drive mappings, when the tool runs where korridan does;
  // a preview of this directory reads the whole file itself, and would name
  // a bad DRIVE line twice (unless --bbs or --drive needs the mappings first).
  const bool previewHere =
      args.words[0] == "preview" && args.words.size() == 1 && args.bbsDir.empty() &&
      args.drives.empty();
  if (!previewHere) MapConfiguredDrives(ReadConfiguredDrives());
  for (const std::string& d : args.drives) {
    size_t eq = d.find('=');
    if (d.size() < 4 || d[1] != ':' || eq != 2) return Usage("--drive wants L:=DIR, not " + d);
    dos::MapDrive(d[0], d.substr(3));
  }
  if (IsDosForm(args.bbsDir) && !ResolveBbsDir(&args.bbsDir)) return kInspectFault;
  for (const Command& c : kCommands) {
    if (args.words[0] != c.name) continue;
    size_t operands = args.words.size() - 1;
    if (operands < c.minOperands || operands > c.maxOperands) {
      return Usage("wrong number of arguments for " + args.words[0]);
    }
    int code = c.run(args);
    console::Flush();
    return code;
  }
  return Usage("unknown command " + args.words[0]);
}
