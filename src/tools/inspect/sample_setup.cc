/*
 * Builds a sample BBS with files waiting to be announced, in a new or empty directory, and prints
 * what was made. The full path is settled first, because both the DRIVE line and the mapping of C:
 * use it. Host files and message bases come next, since the sample messages are saved into them
 * through the ordinary message base code. The TIC tree and the configuration follow. Two fixed
 * tables feed both the writing and the counts in the closing summary. Failures travel as
 * exceptions up to the command, which reports them.
 */
#include "tools/inspect/sample_setup.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/modules.h"
#include "host/host_config.h"
#include "host/subboards.h"
#include "host/user_file.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_text.h"
#include "msgbase/save_message.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "share/byte_file.h"
#include "share/multitasker.h"
#include "tools/inspect/commands.h"
#include "tools/bbs_build/host_builder.h"
#include "util/host_files.h"
#include "tools/bbs_build/msgbase_builder.h"

namespace sample_setup {

namespace {

// A DRIVE line is read up to its first 255 characters.
constexpr size_t kMaxRootLength = 255 - 9;

constexpr const char* kUplink = "46:210/1";
constexpr const char* kThisSystem = "46:210/42";
// The member lists in WriteHostFiles spell this name out in capitals, so a change here needs the
// same change there.
constexpr const char* kSysop = "Marta Ilves";

// The position in this table also sets the hatch time in TicText, and the outbound value has to be
// "out" or "hatch", the two directories ConfigText lists as OUTBOUND.
const std::vector<SampleFile> kFiles = {
    {"GAMES", "KV000103.TIC", "MAZEQST.ARJ", "hatch", 6219,
     "Maze Quest 1.0 - a small maze crawler for VGA"},
    {"GAMES", "KV000104.TIC", "STARLN12.ZIP", "out", 31540,
     "Starlane 1.2 - space trading for up to four players, ANSI graphics, as a door or locally"},
    {"UTILS", "KV000101.TIC", "ZIPTOOL2.ZIP", "out", 14862,
     "ZipTool 2.0 - lists, tests and repairs ZIP files"},
    {"UTILS", "KV000102.TIC", "DSKCHK31.ZIP", "hatch", 9377,
     "DiskCheck 3.1 - surface scan and FAT check"},
};

// The four numbers are replyTo, days ago, hour and minute: -1, 2, 18, 40 answers message 1 of
// GENERAL and is dated two days back at 18:40. A reply has to stand after the message it answers,
// as messages are numbered while they are saved.
const std::vector<SampleMessage> kMessages = {
    {"GENERAL", kSysop, "ALL", "Welcome!", 0, 3, 9, 12,
     {"\\whWelcome\\gy to the sample board of the korridan demo.", "",
      "New files that reach us through the file echoes are announced",
      "here and in FILES after every mail run.", "", "Marta (sysop)"}},
    {"GENERAL", "Jonas Pere", kSysop, "Re: Welcome!", -1, 2, 18, 40,
     {"Thanks, Marta! Looking forward to the new games area.", "", "Jonas"}},
    {"FILES", kSysop, "ALL", "About this subboard", 0, 3, 9, 20,
     {"Announcements of new files land here automatically.",
      "Ask for anything missing in GENERAL.", "", "Marta (sysop)"}},
};

// A host path below `dir`, which is absolute.
std::string In(const std::string& dir, const std::string& rel) {
  // Avoids a double slash when the directory is the root: "/" and "bbs" give "/bbs". `dir` must
  // not be empty, because back() needs a character.
  return dir.back() == '/' ? dir + rel : dir + "/" + rel;
}

std::string DosProblem(int e) { return "DOS error " + std::to_string(e); }

// Ends each line, the last one included, with CR LF, as DOS text files have it.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The reflected CRC-32 that ZIP files use, worked out bit by bit without a table. 0 - (crc & 1) is
// all ones when the low bit is set and zero otherwise, so the polynomial is applied without a
// branch. "123456789" gives CBF43926.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Stand-in archive contents: the same bytes for the same name every time.
std::string GeneratedBytes(const std::string& name, int32_t size) {
  // An FNV-1a hash of the name is the starting state, so different names give different contents
  // while a second setup repeats the same ones.
  uint32_t state = 2166136261u;
  for (unsigned char c : name) state = (state ^ c) * 16777619u;
  // `size` must not be negative: the cast would turn it into a huge length.
  std::string bytes(static_cast<size_t>(size), '\0');
  for (char& b : bytes) {
    // A linear congruential step modulo 2^32. The top byte is taken because the low bits of such a
    // generator repeat after short cycles.
    state = state * 1664525u + 1013904223u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

// `bytes` has to be the content written for this same file: the Crc line is computed from it,
// while the Size line comes from the table. `index` spaces the hatch times an hour apart: 0 is
// 3600 seconds ago, 3 is 14400.
std::string TicText(const SampleFile& f, const std::string& bytes, int index) {
  char crc[16];
  // Padded to eight digits, so a checksum of 1A2B is written as 00001A2B.
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(Crc32(bytes)));
  // Hatched at the uplink an hour or two before the mail run.
  time_t hatched = static_cast<time_t>(dos::UnixSeconds() - 3600 * (index + 1));
  struct tm tm;
  // UTC, to agree with the " UTC" put after the text in the Path line, which carries the same
  // moment as seconds and as text.
  gmtime_r(&hatched, &tm);
  char when[40];
  std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", &tm);
  std::vector<std::string> lines = {
      std::string("Area ") + f.area,
      std::string("Origin ") + kUplink,
      std::string("From ") + kUplink,
      std::string("To ") + kThisSystem,
      std::string("File ") + f.name,
      std::string("Desc ") + f.desc,
      std::string("Crc ") + crc,
      "Size " + std::to_string(f.size),
      std::string("Path ") + kUplink + " " + std::to_string(static_cast<long long>(hatched)) + " " +
          when + " UTC",
      std::string("Seenby ") + kUplink,
      std::string("Seenby ") + kThisSystem,
      "Pw KVHUB42",
  };
  return CrLf(lines);
}

std::string ConfigText(const std::string& root) {
  return CrLf({
      "; KORRIDAN.CFG of the sample setup.",
      ";",
      "; The BBS lives in a DOS emulator whose drive C: is this directory. A",
      "; DRIVE line maps a DOS drive to a host directory; every DOS path below,",
      "; and the BBS's own paths in CONFIG.SL2 and SUBBOARD.SL2, go through it.",
      "DRIVE C: " + root,
      ";",
      "; Where the mailer leaves incoming TIC files; subdirectories are searched.",
      "TIC C:\\MAIL\\TIC\\",
      ";",
      "; Where the announced files lie, searched in this order.",
      "OUTBOUND C:\\FILES\\OUT\\",
      "OUTBOUND C:\\FILES\\HATCH\\",
      ";",
      "; The sender of the announcement, and a line before its signature.",
      "FROM Hatch Robot",
      "EXTRA Files are available for download now.",
      ";",
      "; The subboards to post into. The BBS is found through SLBBS=C:\\BBS\\.",
      "SUB GENERAL",
      "SUB FILES",
  });
}

void WriteHostFiles(const std::string& root) {
  bbs_build::HostBbs host;
  host.config.NodeNumber = 1;
  host.config.NodeCount = 2;  // several nodes: every save takes the DOS locks
  host.config.WaitMethod = 1;  // the DOS time of day paces the waits
  host.config.DataDir = "C:\\BBS\\DATA\\";
  host.configDir = In(root, "bbs");
  host.dataDir = In(root, "bbs/data");
  host.subboards = {{"GENERAL", "C:\\BBS\\MSG\\", "General discussion"},
                    {"FILES", "C:\\BBS\\MSG\\", "New files"}};
  bbs_build::WriteHost(host);

  bbs_build::MessageBaseSpec general{"GENERAL", true};
  general.title = "General discussion";
  general.members = {"MARTA ILVES", "JONAS PERE", "HILDE KARRO", "TOMAS VAINO"};
  bbs_build::MessageBaseSpec files{"FILES", false};
  files.title = "New files";
  files.members = {"MARTA ILVES", "HILDE KARRO"};
  // Both bases share one directory; their files are told apart by the base name.
  for (bbs_build::MessageBaseSpec* b : {&general, &files}) {
    b->hostDir = In(root, "bbs/msg");
    bbs_build::WriteMessageBase(*b);
  }
}

// Subtracting on sys_days carries over month and year ends: 3 days before 2 January 2025 is 30
// December 2024, returned as 24, 12, 30. The year keeps its last two digits.
PackedDate DaysAgo(int days) {
  dos::Date today = dos::GetDate();
  using namespace std::chrono;
  year_month_day ymd{year{today.year}, month{static_cast<unsigned>(today.month)},
                     day{static_cast<unsigned>(today.day)}};
  year_month_day then{sys_days{ymd} - std::chrono::days{days}};
  return {static_cast<uint8_t>(static_cast<int>(then.year()) % 100),
          static_cast<uint8_t>(static_cast<unsigned>(then.month())),
          static_cast<uint8_t>(static_cast<unsigned>(then.day()))};
}

// Puts the messages into the bases the way a node of the BBS saves them.
void SaveMessages(const std::string& root) {
  // Remembered because the work is done from inside the BBS directory; it is restored before a
  // failure recorded below is thrown.
  std::string previous;
  if (dos::calls.hostCurrentDir(&previous) != dos::kOk) {
    throw std::runtime_error("cannot tell the current directory");
  }
  std::string bbs = In(root, "bbs");
  if (int e = dos::HostChangeDir(bbs); e != dos::kOk) {
    throw std::runtime_error(bbs + ": cannot be entered: " + DosProblem(e));
  }
  // Needed before the configuration is loaded: the data and message paths WriteHostFiles stored
  // there begin with C:.
  dos::MapDrive('C', root);

  StartModules();
  // Failures found below are noted here instead of thrown at once, so that the closing calls and
  // the return to the previous directory still run.
  std::string failure;
  // The user file is tried only after the configuration has loaded; a failure of either skips the
  // messages.
  if (!LoadHostConfig({HostFile::Config, HostFile::Nodes}) || !OpenUserFile()) {
    failure = "the sample BBS's CONFIG.SL2, NODES.SL2 or USER.SL2 did not open";
  } else {
    LoadSubboards(DirectoryKind::Subboards);
    for (const SampleMessage& m : kMessages) {
      // Opened and closed anew for each message, as the next one may belong to another subboard.
      if (!OpenMessageBase(m.subboard, ActiveBase(), kAllBaseFiles)) {
        failure = std::string("the message base of ") + m.subboard + " did not open";
        break;
      }
      auto text = std::make_unique<MessageText>();
      ClearText(*text);
      for (const char* line : m.lines) AddLine(*text, line);
      MessageHeader header;
      header.fromName = m.from;
      header.toName = m.to;
      header.subject = m.subject;
      header.postedTime = {static_cast<uint8_t>(m.hour), static_cast<uint8_t>(m.minute)};
      header.postedDate = DaysAgo(m.daysAgo);
      int32_t record = SaveMessage(ActiveBase(), *text, header, m.replyTo, false, true);
      DisposeText(text);
      CloseMessageBase(ActiveBase());
      // 0 means the message was not saved. This is looked at after the text and the base are
      // released, so the break leaves neither behind.
      if (record == 0) {
        failure = std::string("a message could not be saved in ") + m.subboard;
        break;
      }
    }
  }
  CloseUserFile();
  CloseHostConfig();
  FreeSubboards();
  dos::HostChangeDir(previous);
  if (!failure.empty()) throw std::runtime_error(failure);
}

void WriteTicTree(const std::string& root) {
  int index = 0;
  for (const SampleFile& f : kFiles) {
    // Generated once and used for both files, so that the checksum in the TIC fits the file it
    // describes. The first table entry becomes files/hatch/MAZEQST.ARJ and
    // mail/tic/GAMES/KV000103.TIC.
    std::string bytes = GeneratedBytes(f.name, f.size);
    host_files::WriteFile(In(root, std::string("files/") + f.outbound + "/" + f.name), bytes);
    host_files::WriteFile(In(root, std::string("mail/tic/") + f.area + "/" + f.ticName),
                         TicText(f, bytes, index++));
  }
}

// The directory's full path with every link resolved, as the host's own
// current directory shows it once the process is there.
std::string FullPath(const std::string& dir) {
  std::string previous;
  if (dos::calls.hostCurrentDir(&previous) != dos::kOk) {
    throw std::runtime_error("cannot tell the current directory");
  }
  if (int e = dos::HostChangeDir(dir); e != dos::kOk) {
    throw std::runtime_error(dir + ": " + DosProblem(e));
  }
  std::string full;
  int e = dos::calls.hostCurrentDir(&full);
  // Goes back before looking at the result, so a failed query does not leave the process in `dir`.
  dos::HostChangeDir(previous);
  if (e != dos::kOk) throw std::runtime_error(dir + ": " + DosProblem(e));
  return full;
}

}  // namespace

const std::vector<SampleFile>& SampleFiles() { return kFiles; }
const std::vector<SampleMessage>& SampleMessages() { return kMessages; }

void WriteSampleSetup(const std::string& dir) {
  dos::HostStatus st;
  if (dos::calls.hostStatus(dir, &st) == dos::kOk) {
    if (!st.isDirectory) {
      throw std::runtime_error(dir + ": exists and is not a directory");
    }
    std::vector<std::string> names;
    // A directory that cannot be listed is refused like one that has entries, since nothing shows
    // that it is empty.
    if (dos::calls.hostList(dir, &names) != dos::kOk || !names.empty()) {
      throw std::runtime_error(dir + ": not empty; give a new or an empty directory");
    }
  } else if (int e = dos::HostMakeDirs(dir); e != dos::kOk) {
    throw std::runtime_error(dir + ": cannot be created: " + DosProblem(e));
  }
  // Has to wait until the directory exists, because FullPath enters it.
  std::string root = FullPath(dir);
  // "DRIVE C: " takes 9 of the 255 characters that are read, which leaves 246 for the path; the
  // end of a longer one would be cut off.
  if (root.size() > kMaxRootLength) {
    throw std::runtime_error(dir + ": the full path is too long for a DRIVE line");
  }

  WriteHostFiles(root);
  SaveMessages(root);
  WriteTicTree(root);
  // Written last: a step that throws before this leaves the directory without a configuration.
  host_files::WriteFile(In(root, "KORRIDAN.CFG"), ConfigText(root));
}

}  // namespace sample_setup

// The caller must have made sure that a directory was given, as words[1] is read straight away.
int CmdSample(const InspectArgs& args) {
  const std::string& dir = args.words[1];
  try {
    sample_setup::WriteSampleSetup(dir);
  } catch (const std::exception& e) {
    InspectError(std::string("sample: ") + e.what());
    return kInspectFault;
  }
  size_t messages[2] = {0, 0};
  for (const auto& m : sample_setup::SampleMessages()) {
    // Slot 0 counts GENERAL and slot 1 all other subboards, which gives 2 and 1 for the present
    // table. The std::string makes this a comparison of text, not of pointers.
    ++messages[std::string(m.subboard) == "GENERAL" ? 0 : 1];
  }
  std::printf("Sample setup written to %s:\n", dir.c_str());
  std::printf("  KORRIDAN.CFG  the announcer's configuration; DRIVE C: is this directory\n");
  std::printf("  bbs/          C:\\BBS\\: a BBS of 2 nodes; GENERAL (%zu messages), FILES (%zu)\n",
              messages[0], messages[1]);
  std::printf("  mail/tic/     C:\\MAIL\\TIC\\: %zu TIC files; their files in files/out, "
              "files/hatch\n",
              sample_setup::SampleFiles().size());
  // Advice, not what was written: beside the listing, on standard error.
  std::fflush(stdout);
  // Standard output was flushed just before, so the listing comes ahead of this line when both
  // streams go to the same place.
  std::fprintf(stderr, "korridan-inspect: run korridan there with SLBBS=%s in the environment\n",
               sample_setup::kSlbbs);
  return kInspectOk;
}
