// subboards, messages, show and check: a host BBS and its message bases,
// read from the files' bytes without opening anything for writing; and
// repair, which writes the free lists of message bases as a node would.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/bbs_config.h"
#include "host/host_config.h"
#include "host/subboard_record.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "share/byte_file.h"
#include "share/multitasker.h"
#include "tools/inspect/colour.h"
#include "tools/inspect/commands.h"
#include "util/host_files.h"
#include "tools/bbs_build/host_record_file.h"
#include "check/msgbase_check.h"
#include "check/msgbase_repair.h"
#include "util/coding.h"
#include "util/strings.h"
#include "util/tree_walk.h"

namespace {

// One record of SUBBOARD.SL2, reduced to what the commands use. baseDir and name are joined as
// they stand to form the path of the message base, so baseDir must carry its own closing
// separator.
struct Subboard {
  int32_t record = 0;
  std::string name;
  std::string title;
  std::string baseDir;
};

// The host path of a DOS path of the BBS, empty when it does not exist.
std::string HostPathOf(const std::string& dosPath) {
  std::string host;
  bool missing = false;
  // An unresolvable path and a path to nothing both come back empty, so callers can only report
  // that the file was not found, not why.
  if (dos::ResolvePath(dosPath, &host, &missing) != 0 || missing) return {};
  return host;
}

// Reads a whole file; empty, or what is wrong when it cannot be read.
std::string ReadProblem(const std::string& hostPath, std::string* bytes) {
  // An empty answer stands for success, so a file of zero bytes counts as read and leaves *bytes
  // empty. It is up to the caller to judge the contents.
  try {
    *bytes = host_files::ReadFile(hostPath);
    return {};
  } catch (const host_files::FileTooLong&) {
    return host_files::kTooLongText;
  } catch (const std::exception&) {
    return "cannot be read";
  }
}

// Reads a whole file; false with a message naming it when it cannot.
bool ReadWhole(const std::string& hostPath, const std::string& shownAs, std::string* bytes) {
  std::string problem = ReadProblem(hostPath, bytes);
  if (problem.empty()) return true;
  InspectError(shownAs + ": " + problem);
  return false;
}

// Finds CONFIG.SL2 as the program does (the BBS directory, else SLBBS) and
// answers the data directory; the tool then works in the BBS directory, so
// that relative directories of the BBS mean what they mean to its nodes.
std::optional<std::string> FindDataDir(const InspectArgs& args, BbsConfig* record = nullptr) {
  // The move is never undone: LoadList and ReadBase resolve relative directories against it later.
  // Whatever must still refer to the starting directory, such as a relative args.indexPath, has to
  // be made independent of it before this call.
  if (!args.bbsDir.empty() && dos::HostChangeDir(args.bbsDir) != dos::kOk) {
    InspectError(args.bbsDir + ": no such directory");
    return std::nullopt;
  }
  std::string prefix;
  int64_t size = 0;
  std::string config;
  // The second argument allows the SLBBS fallback only without --bbs; a directory the user named
  // is searched alone, and the message below words its hint to match.
  if (LocateHostConfig(&prefix, args.bbsDir.empty(), &size)) {
    config = HostPathOf(prefix + bbs_config::kFileName);
  }
  if (config.empty()) {
    InspectError("CONFIG.SL2 not found in " + (args.bbsDir.empty() ? "." : args.bbsDir) +
                 (args.bbsDir.empty() ? " nor in $SLBBS" : "") + "; give --bbs DIR");
    return std::nullopt;
  }
  std::string bytes;
  if (!ReadWhole(config, prefix + bbs_config::kFileName, &bytes)) return std::nullopt;
  // The size must be tested before decoding, because DecodeBbsConfig receives a bare pointer and
  // no length. The version test has to wait until after it, since the version is itself a decoded
  // field.
  if (!IsConfigOfThisVersion(static_cast<int64_t>(bytes.size()))) {
    InspectError(prefix + "CONFIG.SL2: " + std::to_string(bytes.size()) + " bytes, not " +
                 std::to_string(bbs_config::kSize) + ": another version of the BBS");
    return std::nullopt;
  }
  BbsConfig c;
  DecodeBbsConfig(reinterpret_cast<const uint8_t*>(bytes.data()), &c);
  if (c.ConfigVersion < bbs_config::kRequiredVersion) {
    InspectError(prefix + "CONFIG.SL2: version " + std::to_string(c.ConfigVersion) +
                 ", not 200 or later");
    return std::nullopt;
  }
  // Filled in only once each test has passed, so a caller that gets nullopt finds its record as it
  // was. RepairBases takes its sharing and wait settings from here.
  if (record != nullptr) *record = c;
  return c.DataDir;
}

// The subboards of SUBBOARD.SL2 in tree order; nullopt after a message.
std::optional<std::vector<Subboard>> LoadList(const std::string& dataDir) {
  std::string path = dataDir + "SUBBOARD.SL2";
  std::string host = HostPathOf(path);
  std::string bytes;
  if (host.empty()) {
    InspectError(path + ": not found");
    return std::nullopt;
  }
  if (!ReadWhole(host, path, &bytes)) return std::nullopt;
  bbs_build::RecordFileImage image = bbs_build::ParseRecordFile(bytes);
  // The fields are picked out below at fixed offsets within a record, so a shorter record would
  // have them read from beyond its end.
  if (image.recordLength < subboard_record::kMinLength) {
    InspectError(path + ": record length " + std::to_string(image.recordLength) +
                 " is too short for a subboard");
    return std::nullopt;
  }
  std::vector<Subboard> list;
  // Indexed by record number, with one slot extra so that the number Count() itself fits: with 3
  // records the slots run from 0 to 3, a link to 3 is accepted and a link to 4 is beyond the file.
  std::vector<bool> seen(static_cast<size_t>(image.Count()) + 1, false);
  // The first callback judges each link before the record behind it is used, and returning false
  // ends the walk. Without the record of visited numbers, a link back to an ancestor would lead
  // the walk round in circles.
  bool whole = WalkInOrder(
      image.Root(),
      [&](int32_t r, int32_t, TreeLink, int32_t) {
        // The range tests must stay ahead of the lookup in seen: a negative number cast to size_t
        // would index far outside the vector.
        if (r < 0 || r > image.Count() || seen[static_cast<size_t>(r)]) {
          InspectError(path + ": damaged tree: link to record " + std::to_string(r) +
                       (r < 0 || r > image.Count() ? " beyond the file" : " reached twice"));
          return false;
        }
        seen[static_cast<size_t>(r)] = true;
        return true;
      },
      [&](int32_t r) { return bbs_build::LeftOf(image, r); },
      [&](int32_t r) { return bbs_build::RightOf(image, r); },
      [&](int32_t r) {
        const auto* rec = reinterpret_cast<const uint8_t*>(image.Record(r).data());
        Subboard s;
        s.record = r;
        s.name = coding::DecodeCounted(rec + subboard_record::kName,
                                       subboard_record::kNameCapacity);
        s.title = coding::DecodeCounted(rec + subboard_record::kTitle,
                                        subboard_record::kTitleCapacity);
        s.baseDir = coding::DecodeCounted(rec + subboard_record::kDirectory,
                                          subboard_record::kDirectoryCapacity);
        list.push_back(s);
        return true;
      });
  // A walk that stopped halfway has already put some subboards into the list. They are dropped, so
  // that no command takes a part of the BBS for the whole of it.
  if (!whole) return std::nullopt;
  return list;
}

// A subboard's message base, read from its three files.
msgbase_check::BaseContents ReadBase(const Subboard& s) {
  // A file that is not found or cannot be read leaves its slot empty and the loop goes on, so one
  // pass names each such file. ReadMessageBase is called all the same, with whatever was read.
  std::string files[3];
  std::vector<std::string> missing;
  const char* extensions[3] = {".HDR", ".MSG", ".MBR"};
  for (int i = 0; i < 3; ++i) {
    std::string dosPath = s.baseDir + s.name + extensions[i];
    std::string host = HostPathOf(dosPath);
    if (host.empty()) {
      missing.push_back(dosPath + ": not found");
      continue;
    }
    std::string problem = ReadProblem(host, &files[i]);
    if (!problem.empty()) missing.push_back(dosPath + ": " + problem);
  }
  msgbase_check::BaseContents base = msgbase_check::ReadMessageBase(files[0], files[1], files[2]);
  // These go in front because a lost file explains the faults that follow from it, and CmdMessages
  // shows only problems.front().
  base.problems.insert(base.problems.begin(), missing.begin(), missing.end());
  return base;
}

// Only the name asked for is put in upper case, so "general" finds a record stored as GENERAL. The
// pointer leads into list and is good only as long as list lives and is not changed.
const Subboard* Named(const std::vector<Subboard>& list, const std::string& name) {
  std::string key = UpperCase(name);
  for (const Subboard& s : list) {
    if (s.name == key) return &s;
  }
  InspectError("no subboard named " + key);
  return nullptr;
}

// Gives month, day and year, so 3, 7 and 95 become "03-07-95". Nothing checks the values, which
// may come from a damaged header; %02u pads but does not limit, and snprintf cuts the text at 15
// characters.
std::string DateText(const MessageHeader& h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", h.postedDate.month, h.postedDate.day,
                h.postedDate.year);
  return buf;
}

// Pads like DateText, so 9 and 5 become "09:05"; the buffer leaves room for seven characters and
// the terminator.
std::string TimeText(const MessageHeader& h) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u:%02u", h.postedTime.hour, h.postedTime.minute);
  return buf;
}

// The subboard named by the command's second word, or every one; nullopt
// after a message.
std::optional<std::vector<Subboard>> ChooseBases(const InspectArgs& args,
                                                 BbsConfig* record = nullptr) {
  auto dataDir = FindDataDir(args, record);
  if (!dataDir) return std::nullopt;
  auto list = LoadList(*dataDir);
  if (!list) return std::nullopt;
  // words[0] is the command itself: "check" alone has size 1 and gets the full list, while "check
  // GENERAL" has size 2 and gets one subboard.
  if (args.words.size() <= 1) return list;
  const Subboard* s = Named(*list, args.words[1]);
  if (s == nullptr) return std::nullopt;
  // Copied, because s points into list, which ends with this function. A named subboard thus
  // always yields exactly one entry, which is what lets CmdMessages and CmdShow call front()
  // without a test.
  return std::vector<Subboard>{*s};
}

}  // namespace

int CmdSubboards(const InspectArgs& args) {
  auto dataDir = FindDataDir(args);
  if (!dataDir) return kInspectFault;
  auto list = LoadList(*dataDir);
  if (!list) return kInspectFault;
  std::printf("%-8s  %-40s  %-24s  %s\n", "NAME", "TITLE", "DIRECTORY", "MESSAGES");
  for (const Subboard& s : *list) {
    msgbase_check::BaseContents base = ReadBase(s);
    // A dash means that nothing could be read, as opposed to a sound base without messages, which
    // shows 0. A damaged base with 12 readable messages shows 12.
    std::string count = base.messages.empty() && !base.whole()
                            ? std::string("-")
                            : std::to_string(base.messages.size());
    std::printf("%-8s  %-40s  %-24s  %s\n", s.name.c_str(), s.title.c_str(), s.baseDir.c_str(),
                count.c_str());
  }
  return kInspectOk;
}

int CmdMessages(const InspectArgs& args) {
  auto chosen = ChooseBases(args);  // the subboard of words[1], which both commands need
  if (!chosen) return kInspectFault;
  const Subboard* s = &chosen->front();
  msgbase_check::BaseContents base = ReadBase(*s);
  // Only a base that yields no message and has problems is refused. One with some readable
  // messages is listed as far as it goes and still answers kInspectOk; naming its faults is left
  // to check.
  if (base.messages.empty() && !base.whole()) {
    InspectError(s->name + ": " + base.problems.front());
    return kInspectFault;
  }
  std::printf("%6s  %-8s  %-5s  %-25s  %-25s  %-40s  %s\n", "NUMBER", "DATE", "TIME", "FROM", "TO",
              "SUBJECT", "LINES");
  for (const auto& m : base.messages) {
    std::printf("%6d  %-8s  %-5s  %-25s  %-25s  %-40s  %zu\n", static_cast<int>(m.header.number),
                DateText(m.header).c_str(), TimeText(m.header).c_str(),
                m.header.fromName.c_str(), m.header.toName.c_str(), m.header.subject.c_str(),
                m.lines.size());
  }
  return kInspectOk;
}

int CmdShow(const InspectArgs& args) {
  char* end = nullptr;
  long number = std::strtol(args.words[2].c_str(), &end, 10);
  // Refuses text without digits ("abc"), digits with something behind them ("12x"), and zero or
  // less. This comes before the BBS is looked for, so a mistyped number is a usage error even
  // where there is no BBS.
  if (end == args.words[2].c_str() || *end != '\0' || number <= 0) {
    InspectError("not a message number: " + args.words[2]);
    return kInspectUsage;
  }
  auto chosen = ChooseBases(args);  // the subboard of words[1], which both commands need
  if (!chosen) return kInspectFault;
  const Subboard* s = &chosen->front();
  msgbase_check::BaseContents base = ReadBase(*s);
  const msgbase_check::StoredMessage* m = base.ByNumber(static_cast<int32_t>(number));
  if (m == nullptr) {
    InspectError(s->name + ": no message number " + std::to_string(number));
    return kInspectFault;
  }
  // When output goes to a file or a pipe, the codes stay as stored, just as with --raw, and no
  // escape sequences end up in it.
  bool colours = !args.raw && dos::IsTerminal(1);
  // The BBS writes code page 437, which a UTF-8 terminal shows only as
  // UTF-8 (console.h). --raw is about colour codes: the characters are
  // converted all the same.
  bool utf8 = console::Utf8Output();
  auto shown = [utf8](const std::string& text) { return utf8 ? Cp437ToUtf8(text) : text; };
  std::printf("Subboard: %s\n", shown(s->name).c_str());
  std::printf("Message:  %d\n", static_cast<int>(m->header.number));
  std::printf("Date:     %s %s\n", DateText(m->header).c_str(), TimeText(m->header).c_str());
  std::printf("From:     %s\n", shown(m->header.fromName).c_str());
  std::printf("To:       %s\n", shown(m->header.toName).c_str());
  std::printf("Subject:  %s\n", shown(m->header.subject).c_str());
  std::printf("\n");
  for (const std::string& line : m->lines) {
    // Colours are rendered before the conversion, so the escape sequences pass through Cp437ToUtf8
    // as well when the output is UTF-8.
    std::printf("%s\n", shown(colours ? RenderColours(line) : line).c_str());
  }
  return kInspectOk;
}

int CmdCheck(const InspectArgs& args) {
  auto chosen = ChooseBases(args);
  if (!chosen) return kInspectFault;
  size_t faults = 0;
  for (const Subboard& s : *chosen) {
    msgbase_check::BaseContents base = ReadBase(s);
    if (base.whole()) {
      std::printf("%s: whole, %zu messages\n", s.name.c_str(), base.messages.size());
      continue;
    }
    for (const std::string& p : base.problems) std::printf("%s: %s\n", s.name.c_str(), p.c_str());
    // Counts problems, not bases: one base with 1 problem and another with 2 end in "3 faults
    // found". RepairBases counts bases instead.
    faults += base.problems.size();
  }
  if (faults > 0) {
    InspectError(std::to_string(faults) + (faults == 1 ? " fault" : " faults") + " found");
    return kInspectFault;
  }
  return kInspectOk;
}

namespace {

// Repairs the chosen bases one after another and goes on when one fails. Each base adds at most
// one to faults, either in the switch or after the second reading.
int RepairBases(const InspectArgs& args) {
  BbsConfig config;
  auto chosen = ChooseBases(args, &config);
  if (!chosen) return kInspectFault;
  // Locks and waits exactly as a node of this BBS takes them.
  SetSharingEnabled(config.NodeCount > 1);
  SetWaitMethod(config.WaitMethod);

  size_t faults = 0;
  for (const Subboard& s : *chosen) {
    const char* name = s.name.c_str();
    // The path is passed without an extension, since a base consists of several files. Sharing and
    // the wait method must be set before the first of these calls.
    msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(s.baseDir + s.name);
    for (const std::string& d : o.damage) std::printf("%s: %s\n", name, d.c_str());
    if (o.completed > 0) {
      std::printf("%s: message %d, which a save cut short left half linked, linked in full\n",
                  name, static_cast<int>(o.completed));
    }
    if (o.freedHeaders > 0) {
      std::printf("%s: %d header record%s that nothing reaches returned to the free list\n", name,
                  static_cast<int>(o.freedHeaders), o.freedHeaders == 1 ? "" : "s");
    }
    if (o.freed > 0) {
      std::printf("%s: %d leaked text block%s returned to the free list\n", name,
                  static_cast<int>(o.freed), o.freed == 1 ? "" : "s");
    }
    if (o.changed > 0) {
      std::printf("%s: %d block%s changed during the repair, left as they are\n", name,
                  static_cast<int>(o.changed), o.changed == 1 ? "" : "s");
    }
    // The counts above are printed whatever the result, so partial work would still be reported.
    // Here break leads on to the second reading, while continue moves to the next subboard, which
    // keeps a base from being counted twice.
    switch (o.result) {
      case msgbase_repair::RepairResult::Done:
        if (o.freed == 0 && o.changed == 0 && o.freedHeaders == 0 && o.completed == 0) {
          std::printf("%s: no leaked text blocks\n", name);
        }
        break;
      case msgbase_repair::RepairResult::Damaged:
        std::printf("%s: damaged, nothing written\n", name);
        ++faults;
        continue;
      case msgbase_repair::RepairResult::Busy:
        std::printf("%s: kept busy by other nodes\n", name);
        InspectError(s.name + ": run repair again when the nodes are idle");
        ++faults;
        continue;
      case msgbase_repair::RepairResult::Unopened:
        ++faults;
        continue;
    }
    // Faults of another kind (a header that a save cut short left behind,
    // counters) are the sysop's to judge: repair never changes a message.
    msgbase_check::BaseContents base = ReadBase(s);
    // The base was read afresh after the repair, so only what is still wrong counts. Done alone
    // does not make a base whole.
    if (!base.whole()) {
      std::printf("%s: %zu fault%s that repair does not mend\n", name, base.problems.size(),
                  base.problems.size() == 1 ? "" : "s");
      InspectError(s.name + ": `korridan-inspect check " + s.name + "` names them");
      ++faults;
    }
  }
  if (faults > 0) {
    InspectError(std::to_string(faults) + (faults == 1 ? " base" : " bases") + " not whole");
    return kInspectFault;
  }
  return kInspectOk;
}

}  // namespace

int CmdRepair(const InspectArgs& args) {
  int bases = RepairBases(args);
  // Without a SUBBOARD the index of the current directory is mended too,
  // also where no BBS is found.
  size_t index = 0;
  if (args.words.size() <= 1) {
    bool busy = false;
    // Runs even when the bases failed, so one call mends as much as it can; args.indexPath still
    // leads to the right file after the move into the BBS directory.
    index = RepairRunIndex(args, &busy);
    // Busy outranks the result of the bases. It also leaves Korridan.PND alone, whose repair needs
    // the same run lock that another run is holding.
    if (busy) return kInspectBusy;
    index += RepairPendingFile(args.indexPath);
  }
  return bases != kInspectOk ? bases : (index == 0 ? kInspectOk : kInspectFault);
}
