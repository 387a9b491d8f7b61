/*
 * Builds a small host system with two earlier announcement runs behind it, then puts copies of it
 * through one disturbed run each and judges what is left. RunCase is the centre: it records the
 * message bases, lets RunGated carry out the plan, looks at locks, messages and the announcement
 * file before anything else touches them, and then lets one or two fault-free runs put things
 * right before the final checks. Findings travel as plain strings in CaseResult::problems, while
 * tolerated leaks are counted apart in Soundness. ProblemShape strips the numbers from such
 * strings so that FailureBook can group cases and PrintSweep can sum up a sweep. Paths are
 * relative, so the directory under test has to be the current one.
 */
#include "torture/torture_case.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "index/index_check.h"
#include "share/file_header.h"
#include "support/announce_tree.h"
#include "support/bbs_build.h"
#include "support/scratch_dir.h"

namespace torture {

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The SUB lines have to name the same subboards as BaseNames() and the host built in BuildSetup,
// and the OUTBOUND, TIC and TEMPLATE lines the paths that BuildSetup writes to.
constexpr const char* kConfig =
    "TIC tic\\\r\n"
    "OUTBOUND out1\\\r\n"
    "OUTBOUND out2\\\r\n"
    "FROM Hatch Robot\r\n"
    "EXTRA Fresh from the hub.\r\n"
    "SUB GENERAL\r\n"
    "SUB FILES\r\n"
    "LOG korridan.log\r\n"
    "TEMPLATE long.tpl\r\n";

// Entries so long that each subboard's announcement takes two messages.
std::string LongTemplate() {
  // NamesIn looks for the exact text that the first line of the [entry] part produces around a
  // file name, colour codes and comma included, so the two must change together.
  std::string t =
      "[header]\r\n\\gyHatched on {weekday} {month} {day}, {year}\r\n\r\n"
      "[entry]\r\nFile: \\ye{file}\\gy, {size} bytes in {area}\r\n{desc1}\r\n";
  // A hundred numbered filler lines per entry make four new files come to over 400 lines, which is
  // what pushes an announcement past one message.
  for (int i = 0; i < 100; ++i) t += "\\gy. " + std::to_string(i) + "\r\n";
  t += "\r\n[footer]\r\n\\gr-- {count} files, {bytes} bytes\r\n\\gy{extra}\r\n";
  return t;
}

// The fault-free run after a disturbed one reads its clock an hour after
// the disturbed run's, so that the stamps of the two differ.
constexpr int kAfterClock = 52200 + 3600;

// Desc(3) gives "word0 word1 word2"; the numbered words make a lost or swapped piece of text show
// up when lines are compared.
std::string Desc(int words) {
  std::string s;
  for (int i = 0; i < words; ++i) s += (i ? " " : "") + std::string("word") + std::to_string(i);
  return s;
}

// Two files of an earlier run; their messages fill the text files so far
// that the new announcement makes them grow.
void EarlierRun(const std::string& stem, int clock) {
  // The stem and suffix make the file name: "EARLY" gives EARLYONE.ZIP and EARLYTWO.ZIP. The
  // AGAIN.TIC of BuildSetup relies on the first of these having been announced.
  for (const char* suffix : {"ONE", "TWO"}) {
    std::string file = stem + suffix;
    WriteFile("tic/OLD/" + file + ".TIC",
              TicText("OLDAREA", file + ".ZIP", "An earlier file, " + Desc(40)));
    WriteFile("out1/" + file + ".ZIP", std::string(1234, 'o'));
  }
  GatePlan plan;
  plan.clockStart = clock;
  ChildRun run = RunGated(plan);
  // A failed earlier run throws, because cases copied from a half-built setup would report
  // problems that have nothing to do with their disturbance.
  if (!run.exited || run.exitCode != 0) {
    throw std::runtime_error("the setup's earlier run ended with " + run.Ending() + ":\n" +
                             run.console + run.errors);
  }
}

// The extension is compared in upper case, so "general.hdr" counts as well, but the index file is
// matched by its exact name. The cast to unsigned char matters because toupper is undefined for
// negative char values.
bool IsHostOrIndexFile(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ext == ".SL2" || ext == ".HDR" || ext == ".MSG" || ext == ".MBR" ||
         p.filename() == "Korridan.DAT";
}

}  // namespace

const std::vector<std::string>& BaseNames() {
  static const std::vector<std::string> names = {"GENERAL", "FILES"};
  return names;
}

// Must list exactly those files of BuildSetup's TIC tree that are both present and new. RunCase
// demands each name in each subboard, so GHOST.ZIP, which has no file, and EARLYONE.ZIP, which was
// announced before, stay out.
const std::vector<std::string>& NewNames() {
  static const std::vector<std::string> names = {"ALPHA.ZIP", "BRAVO.ARJ", "CHARLIE.LZH",
                                                 "DELTA.ZIP"};
  return names;
}

void BuildSetup() {
  HostBbs host;
  host.config.NodeCount = 2;   // region locks are taken
  host.config.WaitMethod = 3;  // and a refused one costs no pause
  host.subboards = {{"GENERAL", "MSG\\", "General talk"}, {"FILES", "MSG\\", "New files"}};
  WriteHost(host);
  MessageBaseSpec general{"GENERAL", true};
  general.hostDir = "MSG";
  general.members = {"SYSOP", "ALL"};
  MessageBaseSpec files{"FILES"};
  files.hostDir = "MSG";
  files.members = {"ALICE"};
  WriteMessageBase(general);
  WriteMessageBase(files);
  // Configuration, template and outbound directories have to be in place before the first
  // EarlierRun, which already runs the program with them.
  WriteFile("KORRIDAN.CFG", kConfig);
  WriteFile("long.tpl", LongTemplate());
  // Both outbound directories exist, or the configuration is refused.
  fs::create_directories("out1");
  fs::create_directories("out2");

  // The earlier runs come before the new TIC files are written; otherwise they would find and
  // announce the new files themselves and leave nothing for the run under test. Their clocks start
  // an hour apart, at 28800 and 32400.
  EarlierRun("EARLY", 8 * 3600);
  EarlierRun("LATER", 9 * 3600);

  // The four new files differ in where they lie and how big they are: the top of the tree, one
  // level and two levels down, both outbound directories, and sizes from 1 to 100000 bytes.
  WriteFile("tic/NEW/ALPHA.TIC", TicText("UTILS", "ALPHA.ZIP", "The first new file. " + Desc(40)));
  WriteFile("out1/ALPHA.ZIP", std::string(4321, 'a'));
  WriteFile("tic/NEW/BRAVO.TIC", TicText("GAMES", "BRAVO.ARJ", "Second. " + Desc(40)));
  WriteFile("out2/BRAVO.ARJ", std::string(77, 'b'));
  WriteFile("tic/NEW/DEEP/CHARLIE.TIC", TicText("TEXTS", "CHARLIE.LZH", Desc(45)));
  WriteFile("out1/CHARLIE.LZH", std::string(100000, 'c'));
  WriteFile("tic/DELTA.TIC", TicText("UTILS", "DELTA.ZIP", "At the top of the tree. " + Desc(40)));
  WriteFile("out2/DELTA.ZIP", "d");
  WriteFile("tic/NEW/GHOST.TIC", TicText("UTILS", "GHOST.ZIP", "Never arrived."));
  WriteFile("tic/NEW/AGAIN.TIC", TicText("OLDAREA", "EARLYONE.ZIP", "Sent twice."));
}

std::vector<std::string> HostAndIndexFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    if (e.is_regular_file() && IsHostOrIndexFile(e.path())) {
      // Taking the path relative to "." turns "./Korridan.DAT" into "Korridan.DAT", the form that
      // HeldLocks compares with.
      files.push_back(fs::relative(e.path(), ".").string());
    }
  }
  // Directory iteration has no fixed order; sorting makes the list the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

msgbase_check::BaseContents ReadBase(const std::string& name) {
  return msgbase_check::ReadMessageBaseFiles("MSG/" + name);
}

std::set<std::string> NamesIn(const std::string& text) {
  std::set<std::string> found;
  for (const std::string& name : NewNames()) {
    // The markers on both sides of the name keep a mere mention of it, or a longer name that
    // contains it, from counting as an entry.
    if (text.find("File: \\ye" + name + "\\gy,") != std::string::npos) found.insert(name);
  }
  return found;
}

std::set<std::string> NamesIn(const std::vector<std::string>& lines) {
  std::string all;
  // The line breaks put between lines mean that an entry counts only if its name and both markers
  // stand on one line of the message.
  for (const std::string& l : lines) all += l + "\n";
  return NamesIn(all);
}

std::vector<std::string> HeldLocks() {
  std::vector<std::string> held;
  for (const std::string& file : HostAndIndexFiles()) {
    if (file == "Korridan.DAT") continue;  // the program's own, shared with nobody
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    // A file that cannot be opened is passed over without a report, so an empty result speaks only
    // for the files that could be opened.
    if (fd < 0) continue;
    struct flock fl {};
    // Asks whether a write lock on the whole file would be refused; a write lock conflicts with
    // read locks too, so either kind is noticed. The call takes no lock itself. It overwrites fl
    // with one conflicting lock, or sets l_type to F_UNLCK when there is none, which is why a file
    // gives at most one line. A reported length of 0 means up to the end of the file and beyond.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // every byte, to the end and beyond
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) {
      held.push_back(file + ": bytes from " + std::to_string(fl.l_start) + " (" +
                     std::to_string(fl.l_len) + " long) still locked");
    }
    ::close(fd);
  }
  return held;
}

std::vector<std::string> LostMessages(const std::string& base,
                                      const msgbase_check::BaseContents& before,
                                      const msgbase_check::BaseContents& after) {
  std::vector<std::string> lost;
  for (const auto& was : before.messages) {
    // Messages are matched by number, and messages found only in `after` are ignored. The tests
    // below form one chain, so a message with several defects is reported for the first of them:
    // gone, then index, then text, then header.
    const auto* is = after.ByNumber(was.header.number);
    std::string what = base + " message " + std::to_string(was.header.number);
    if (is == nullptr) {
      lost.push_back(what + " is gone");
    } else if (!is->inNumberIndex || !is->inStampIndex) {
      lost.push_back(what + " dropped out of an index");
    } else if (!is->textWhole || is->lines != was.lines) {
      lost.push_back(what + " lost its text");
    } else if (is->header.stamp != was.header.stamp || is->header.subject != was.header.subject) {
      lost.push_back(what + " has another header");
    }
  }
  return lost;
}

Soundness SoundExceptLeaks(const std::string& name) {
  std::string stem = "MSG/" + name;
  // The three files are read into strings and the repairs below are made in those strings only;
  // the files on disk stay as the run left them.
  std::string hdr = ReadFile(stem + ".HDR");
  std::string msg = ReadFile(stem + ".MSG");
  std::string mbr = ReadFile(stem + ".MBR");
  Soundness s;
  auto first = msgbase_check::ReadMessageBase(hdr, msg, mbr);

  // Header records that no index and no other header lead to go on the
  // free list of a copy, which is then read again.
  std::set<int32_t> pointedAt;
  for (const auto& m : first.messages) pointedAt.insert(m.header.nextRecord);
  FileHeader fh;
  bool headerOk = hdr.size() >= file_header::kSize;
  if (headerOk) DecodeFileHeader(reinterpret_cast<const uint8_t*>(hdr.data()), &fh);
  headerOk = headerOk && fh.recordLength > 0 && fh.dataStart >= 0;
  for (const auto& m : first.messages) {
    // A record stays as it is if either index holds it or some header's nextRecord names it, since
    // freeing it would then create a fault that the base does not have. With an unusable file
    // header nothing is freed, and the problems of the first reading stand.
    if (!headerOk || m.inNumberIndex || m.inStampIndex || pointedAt.count(m.record)) continue;
    // Records are numbered from 1: with dataStart 1024 and recordLength 238, record 3 starts at
    // 1024 + 2 * 238 = 1500.
    size_t at =
        static_cast<size_t>(fh.dataStart) + static_cast<size_t>(m.record - 1) * fh.recordLength;
    // A record whose prefix would reach past the end of the file is not touched, which also keeps
    // the write below inside the string.
    if (at + record_prefix::kSize > hdr.size()) continue;
    auto* rec = reinterpret_cast<uint8_t*>(hdr.data() + at);
    // The record is put at the head of the free list, so it must take over the old firstFree
    // before firstFree is changed. With firstFree 7 and leaked records 3 and 5, record 3 links to
    // 7, record 5 links to 3, and the header ends up pointing at 5.
    EncodeRecordPrefix(RecordPrefix{record_prefix::kFree, 0, fh.firstFree}, rec);
    fh.firstFree = m.record;
    EncodeFileHeader(fh, reinterpret_cast<uint8_t*>(hdr.data()));
    ++s.leakedHeaders;
  }
  auto second = s.leakedHeaders > 0 ? msgbase_check::ReadMessageBase(hdr, msg, mbr) : first;
  for (const std::string& p : second.problems) {
    // The shape is compared because the block number varies. In the next test the shape accepts
    // any two numbers, so the raw text must also end in " marked 0": a record marked 10 remains a
    // problem.
    if (ProblemShape(p) == ".MSG: block # is neither free nor text of a message") {
      ++s.leakedBlocks;
    } else if (ProblemShape(p).ends_with(": record # is on the free list but marked #") &&
               p.ends_with(" marked 0")) {
      ++s.halfTaken;
    } else {
      s.problems.push_back(name + ": " + p);
    }
  }
  return s;
}

Soundness& Soundness::operator+=(const Soundness& other) {
  problems.insert(problems.end(), other.problems.begin(), other.problems.end());
  leakedBlocks += other.leakedBlocks;
  leakedHeaders += other.leakedHeaders;
  halfTaken += other.halfTaken;
  return *this;
}

std::string Soundness::Leaks() const {
  std::string s;
  // Counts of zero are left out: 3 blocks, no headers and 2 free records give "3 leaked text
  // blocks, 2 half-taken free records". PrintSweep takes an empty result as nothing to print.
  auto add = [&s](int n, const char* what) {
    if (n > 0) s += (s.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  add(leakedBlocks, "leaked text blocks");
  add(leakedHeaders, "leaked header records");
  add(halfTaken, "half-taken free records");
  return s;
}

std::vector<std::string> IndexProblems() {
  if (!FileExistsOnHost("Korridan.DAT")) return {"Korridan.DAT is missing"};
  std::vector<std::string> faults = CheckIndexFile(ReadFile("Korridan.DAT"));
  for (std::string& f : faults) f = "Korridan.DAT: " + f;
  return faults;
}

CaseResult RunCase(const std::string& setupDir, const GatePlan& plan,
                   const std::function<void()>& last) {
  ScratchDir dir;
  // The setup is only read, so each case starts from the same files. The reads that follow use
  // relative paths and therefore rely on the new scratch directory being the current one.
  fs::copy(setupDir, dir.path(), fs::copy_options::recursive);
  CaseResult r;
  std::map<std::string, msgbase_check::BaseContents> before;
  for (const std::string& b : BaseNames()) before[b] = ReadBase(b);

  std::vector<std::string> held;
  // Locks are looked at twice: in the callback given to RunGated, and again once RunGated has
  // returned. The words in front of each problem tell which look found it.
  r.disturbed = RunGated(plan, [&held] { held = HeldLocks(); });
  for (const std::string& h : held) r.problems.push_back("at the end of the run " + h);
  // Death by signal 9 is how a planned kill ends and is no problem here. A caller that planned a
  // kill must check for itself that the run did not exit before it.
  if (!r.disturbed.exited && r.disturbed.signal != 9) {
    r.problems.push_back("the run died of signal " + std::to_string(r.disturbed.signal) +
                         (r.disturbed.signal == 14 ? " (hung: the watchdog ended it)" : ""));
  }
  // Whatever is still locked once the run is gone is held by nobody we
  // know of; it is checked all the same.
  for (const std::string& h : HeldLocks()) r.problems.push_back("after the run " + h);

  // The announcement file and the new messages must be read now, because the fault-free run below
  // works in the same directory and may change both.
  r.announced = NamesIn(ReadFile("korridan.$$$"));
  for (const std::string& b : BaseNames()) {
    auto after = ReadBase(b);
    for (std::string& p : LostMessages(b, before[b], after)) r.problems.push_back(std::move(p));
    std::set<std::string>& posted = r.posted[b];
    for (const auto& m : after.messages) {
      if (before[b].ByNumber(m.header.number) != nullptr) continue;
      std::set<std::string> names = NamesIn(m.lines);
      posted.insert(names.begin(), names.end());
      // Names are gathered from new messages whether indexed or not, but the count takes only
      // those in the NumberIndex.
      if (m.inNumberIndex) ++r.messages[b];
    }
    // An empty announcement is ruled out first, since std::includes is true for an empty second
    // range and would mark each subboard as reached.
    if (!r.announced.empty() &&
        std::includes(posted.begin(), posted.end(), r.announced.begin(), r.announced.end())) {
      r.reached.insert(b);
    }
  }

  // At most two fault-free runs: the first may find a lock the disturbed
  // run's end could not give back in time, never more.
  GatePlan clean;
  clean.clockStart = kAfterClock;
  r.after = RunGated(clean);
  r.fixingRuns = 1;
  // Only an exit with 69 earns a second run, with its clock starting at 52200 + 3600 + 3600 =
  // 59400. Any other failure of the first run is reported as it is, and r.after is the run that
  // came last.
  if (r.after.exited && r.after.exitCode == 69) {
    clean.clockStart = kAfterClock + 3600;
    r.after = RunGated(clean);
    r.fixingRuns = 2;
  }
  if (!r.after.exited || r.after.exitCode != 0) {
    r.problems.push_back("the fault-free run after it ended with " + r.after.Ending() +
                         LastLines(r.after.console + r.after.errors));
  }
  if (FileExistsOnHost("Korridan.PND")) {
    r.problems.push_back("Korridan.PND is still there after the fault-free runs");
  }
  for (const std::string& b : BaseNames()) {
    Soundness sound = SoundExceptLeaks(b);
    for (std::string& p : sound.problems) r.problems.push_back("after the fault-free run " + p);
    // The problems have just been copied to r.problems with their prefix. Clearing them leaves
    // only the leak counts to be added to r.tolerated.
    sound.problems.clear();
    r.tolerated += sound;
  }
  for (std::string& p : IndexProblems()) r.problems.push_back("after the fault-free run " + p);

  // Every new file in every subboard exactly once, over the messages that
  // readers see (those in the NumberIndex).
  for (const std::string& b : BaseNames()) {
    auto final = ReadBase(b);
    std::map<std::string, int> seen;
    for (const auto& m : final.messages) {
      if (before[b].ByNumber(m.header.number) != nullptr || !m.inNumberIndex) continue;
      // NamesIn returns a set, so this counts messages, not mentions: ALPHA.ZIP listed in two new
      // messages gives 2 and is reported, while twice in one message gives 1.
      for (const std::string& name : NamesIn(m.lines)) ++seen[name];
    }
    for (const std::string& name : NewNames()) {
      if (seen[name] == 0) r.problems.push_back(b + " never got " + name);
      if (seen[name] > 1) {
        r.problems.push_back(b + " got " + name + " " + std::to_string(seen[name]) + " times");
      }
    }
  }
  // Runs after the checks above and before the copy below, so what it changes does not affect
  // those checks but does appear in the kept directory.
  if (last) last();
  if (const char* keep = std::getenv("KORRIDAN_TORTURE_KEEP")) {
    std::error_code ec;
    // Whatever the named directory held is deleted for each case, so after a sweep it holds the
    // last case only. Failures go into ec and are ignored, so that keeping a copy cannot fail the
    // case.
    fs::remove_all(keep, ec);
    fs::copy(dir.path(), keep, fs::copy_options::recursive, ec);
  }
  return r;
}

Settings ReadSettings() {
  Settings s;
  if (const char* v = std::getenv("KORRIDAN_TORTURE")) {
    s.full = std::string(v) == "full";
    s.off = std::string(v) == "off";
  }
  // Text that is not a number gives 0, which means all cases. The seed below likewise becomes 0
  // for such text.
  if (const char* v = std::getenv("KORRIDAN_TORTURE_ONLY")) s.only = std::atoll(v);
  if (const char* v = std::getenv("KORRIDAN_TORTURE_SEED")) {
    s.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
  }
  return s;
}

// With limit 2, five problems give "a; b; and 3 more".
std::string JoinProblems(const std::vector<std::string>& problems, size_t limit) {
  std::ostringstream s;
  for (size_t i = 0; i < problems.size() && i < limit; ++i) s << (i ? "; " : "") << problems[i];
  if (problems.size() > limit) s << "; and " << problems.size() - limit << " more";
  return s.str();
}

std::string LastLines(const std::string& text, size_t count) {
  size_t at = text.size();
  // A final line break is skipped so that it does not count as a line. Each step of the loop then
  // moves `at` back to the line break before one more line: for "a\nb\nc\n" and count 2 it goes
  // from 5 to 3 to 1, and the tail is "b\nc\n".
  if (at > 0 && text[at - 1] == '\n') --at;
  for (size_t i = 0; i < count && at != std::string::npos && at > 0; ++i) {
    at = text.rfind('\n', at - 1);
  }
  // `at` is npos when the text has fewer lines than asked for, and the whole text is taken.
  // Otherwise it stands on a line break, which is stepped over; position 0 needs the extra look,
  // since it may also be the start of a text without one.
  std::string tail = text.substr(at == std::string::npos ? 0 : at + (at > 0 || text[0] == '\n'));
  std::string out;
  size_t from = 0;
  while (from < tail.size()) {
    size_t eol = tail.find('\n', from);
    if (eol == std::string::npos) eol = tail.size();
    out += "\n    | " + tail.substr(from, eol - from);
    from = eol + 1;
  }
  return out;
}

// Expects a problem as the checker words it, without a base name in front, because several tests
// look at how it starts. The tests go from narrow to broad and the first match wins.
std::string FaultKind(const std::string& problem) {
  const std::string shape = ProblemShape(problem);
  auto has = [&shape](const char* part) { return shape.find(part) != std::string::npos; };
  auto starts = [&shape](const char* part) { return shape.starts_with(part); };
  // A missing file is named by its path.
  if (has(": cannot be read")) return shape.substr(shape.find(": ") - 4, 4) + " file header";
  const std::string file = shape.substr(0, 4);
  // Problems that start with a file's extension must be sorted out first: ".MSG: block 12 is
  // neither free nor text of a message" also contains ": block ", which would make it a text chain
  // fault further down. Those that match nothing here go on to the later tests.
  if (file == ".HDR" || file == ".MSG" || file == ".MBR") {
    if (has(": no file header") || has(": record length") || has(": records start at")) {
      return file + " file header";
    }
    if (has(": free list ") || has(" is on the free list but marked")) return file + " free list";
    if (has(": block # is neither free nor text")) return ".MSG record use";
    // The tree is how the members are found: one invariant with their mail.
    if (starts(".MBR: member ")) return "members and their mail";
  }
  if (starts("header record #: status")) return ".HDR record use";
  if (starts("NumberIndex bucket") || starts("StampIndex bucket") || has(" is in records ") ||
      (starts("header record #") && (has("NumberIndex") || has("StampIndex")))) {
    return "indexes";
  }
  if (starts("messageCount is") || starts("highestNumber ") || starts("an empty base with")) {
    return "counters";
  }
  if (starts("member ") || has(" is not in the member's mail")) return "members and their mail";
  if (has("message chain") || starts("last message ") || has(": prevNumber ") ||
      has(": nextNumber ") || has(": nextRecord ")) {
    return "message chain";
  }
  if (has(" thread") || starts("thread of ") || has(": replyCount ") || has(" answers stamp ")) {
    return "threads";
  }
  if (has(" has no text") || has(": text ") || has(": block ") || has(": line #")) {
    return "text chains";
  }
  return shape;
}

std::string ProblemShape(const std::string& problem) {
  std::string s;
  bool inDigits = false;
  for (char c : problem) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // A run of digits becomes a single "#", so "block 7" and "block 1234" both give "block #".
      if (!inDigits) s += '#';
      inDigits = true;
    } else {
      s += c;
      inDigits = false;
    }
  }
  return s;
}

void FailureBook::Add(int64_t n, const std::string& what,
                      const std::vector<std::string>& problems) {
  // A case without problems leaves no trace, which is why cases() is the number of failed cases.
  if (problems.empty()) return;
  // The set makes a case count once per shape: if messages 3 and 4 are both gone, its number is
  // listed once under "message # is gone".
  std::set<std::string> shapes;
  for (const std::string& p : problems) shapes.insert(ProblemShape(p));
  for (const std::string& shape : shapes) groups_[shape].push_back(n);
  lines_.push_back(std::to_string(n) + " " + what + ": " + JoinProblems(problems, 2));
}

std::string FailureBook::Summary() const {
  std::ostringstream s;
  for (const auto& [problem, ns] : groups_) {
    s << "  " << ns.size() << " x " << problem << "\n     at";
    // At most 60 case numbers are listed for a shape; the count in front of it is still the full
    // one.
    for (size_t i = 0; i < ns.size() && i < 60; ++i) s << " " << ns[i];
    if (ns.size() > 60) s << " ...";
    s << "\n";
  }
  return s.str();
}

std::string FailureBook::CaseLines() const {
  std::string s;
  for (const std::string& l : lines_) s += "  " + l + "\n";
  return s;
}

void PrintSweep(const std::string& counts, const std::map<std::string, int>& endings,
                const FailureBook& book, bool everyCase, const Soundness& tolerated) {
  std::string e;
  for (const auto& [ending, count] : endings) {
    e += (e.empty() ? "" : ", ") + ending + " x" + std::to_string(count);
  }
  std::printf("[ torture ] %s\n[ torture ] endings: %s\n", counts.c_str(), e.c_str());
  if (!tolerated.Leaks().empty()) {
    std::printf("[ torture ] let off after the fault-free runs: %s\n", tolerated.Leaks().c_str());
  }
  if (book.cases() == 0) return;
  std::printf("[ torture ] problems, with the cases that showed them:\n%s", book.Summary().c_str());
  // Above 40 failed cases the line for each case is left out unless everyCase is set; the grouped
  // summary is printed either way.
  if (everyCase || book.cases() <= 40) {
    std::printf("[ torture ] failed cases:\n%s", book.CaseLines().c_str());
  }
  std::fflush(stdout);
}

}  // namespace torture
