// Returning leaked text blocks: what saves cut short at each of their writes
// leave is found and freed, messages stay as they are, a sound base is not
// written, a damaged one is refused, and nodes saving at the same time (in
// this process between the repair's steps, or in processes of their own)
// lose nothing.
#include "check/msgbase_repair.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/save_message.h"
#include "msgbase/text_block.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "share/byte_file.h"
#include "share/multitasker.h"
#include "support/msgbase_fixture.h"
#include "support/run_end.h"
#include "support/write_countdown.h"
#include "util/coding.h"

namespace {

using testing_support::MakeHeader;

constexpr const char* kStem = "MSG\\GENERAL";

using testing_support::Countdown;
using testing_support::CountdownWrite;

bool IsLeak(const std::string& problem) {
  return problem.find("is neither free nor text") != std::string::npos;
}

size_t Leaks(const msgbase_check::BaseContents& base) {
  size_t n = 0;
  for (const std::string& p : base.problems) n += IsLeak(p) ? 1 : 0;
  return n;
}

class RepairTest : public testing_support::MessageBaseTest {
 public:
  // What another node does meanwhile: a save of two blocks, to a member.
  void ForeignSave() {
    ASSERT_TRUE(OpenBase("GENERAL"));
    ASSERT_NE(Save({std::string(300, 'z'), "from another node"}, MakeHeader("JOHN")), 0);
    CloseMessageBase(ActiveBase());
  }

 protected:
  // A base of three messages on a host of two nodes (real locks), open.
  void Prepare() {
    testing_support::HostBbs host;
    host.config.NodeCount = 2;
    testing_support::MessageBaseSpec layout{"GENERAL"};
    layout.members = {"JOHN"};
    UseBases({layout}, host);
    std::srand(7);  // the same stamps, so that every save makes the same writes
    ASSERT_TRUE(OpenBase("GENERAL"));
    MessageHeader first;
    Save({"first", "of three"}, MakeHeader("JOHN"), 0, true, &first);
    Save({std::string(600, 'b')}, MakeHeader(), first.stamp);
    Save({"third"}, MakeHeader(), 0, true, &first);
    stampOfFirst_ = ReadBase("GENERAL").ByNumber(1)->header.stamp;
  }

  // The save that a stop cuts short: three blocks of text to a member, a
  // reply to the first message.
  void SaveFourth() {
    Save({std::string(255, 'd'), std::string(255, 'e'), "f"}, MakeHeader("JOHN"), stampOfFirst_);
  }

  // The fourth save with its write `n` failing: the run ends there, and
  // the exit step closes the base.
  void CutShort(int n) {
    Countdown.seen = 0;
    Countdown.failAt = n;
    dos::calls.write = &CountdownWrite;
    auto end = testing_support::ExpectRunEnd([&] { SaveFourth(); });
    dos::calls.write = dos::NativeCalls().write;
    EXPECT_EQ(end.code, 2) << "write " << n;
    MessageBaseStartup();
  }

  // A save of `blocks` full blocks of text whose header never gets written
  // (every write into the .HDR's records fails): the blocks are leaked.
  void LeakText(size_t blocks) {
    static dos::Handle headerHandle;
    headerHandle = ActiveBase().headerFile.file.handle;
    dos::calls.write = [](dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
      if (h == headerHandle && pos >= base_index::kEnd) {
        *done = 0;
        return 0;
      }
      return dos::NativeCalls().write(h, pos, buf, count, done);
    };
    std::vector<std::string> lines(blocks, std::string(249, 'x'));
    auto end = testing_support::ExpectRunEnd([&] { Save(lines); });
    dos::calls.write = dos::NativeCalls().write;
    EXPECT_EQ(end.code, 2);
    MessageBaseStartup();
  }

  int WritesOfTheFourthSave() {
    Prepare();
    Countdown.seen = 0;
    Countdown.failAt = -1;
    dos::calls.write = &CountdownWrite;
    SaveFourth();
    dos::calls.write = dos::NativeCalls().write;
    CloseMessageBase(ActiveBase());
    return Countdown.seen;
  }

  std::string Files() const {
    std::string all;
    for (const char* ext : {".HDR", ".MSG", ".MBR"}) {
      all += testing_support::ReadFile(BasePath("GENERAL", ext));
    }
    return all;
  }

  void Poke(const char* ext, size_t at, int32_t value) {
    std::string path = BasePath("GENERAL", ext);
    std::string bytes = testing_support::ReadFile(path);
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + at, value);
    testing_support::WriteFile(path, bytes);
  }

  int32_t stampOfFirst_ = 0;
};

void ExpectSameText(const msgbase_check::BaseContents& was,
                    const msgbase_check::BaseContents& is, int n) {
  for (const auto& m : was.messages) {
    const msgbase_check::StoredMessage* now = nullptr;
    for (const auto& candidate : is.messages) {
      if (candidate.record == m.record) now = &candidate;
    }
    ASSERT_NE(now, nullptr) << "header record " << m.record << ", write " << n;
    EXPECT_EQ(now->blocks, m.blocks) << "header record " << m.record << ", write " << n;
    EXPECT_EQ(now->storedLines, m.storedLines) << "header record " << m.record << ", write " << n;
  }
}

TEST_F(RepairTest, ReturnsWhatEachCutShortSaveLeaks) {
  const int writes = WritesOfTheFourthSave();
  ASSERT_GT(writes, 10);
  size_t leakedInAll = 0;
  for (int n = 0; n < writes; ++n) {
    Prepare();
    CutShort(n);
    auto cut = ReadBase("GENERAL");
    const size_t leaks = Leaks(cut);
    const size_t otherFaults = cut.problems.size() - leaks;
    leakedInAll += leaks;

    msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem);
    EXPECT_EQ(o.result, msgbase_repair::RepairResult::Done) << "write " << n;
    EXPECT_EQ(static_cast<size_t>(o.freed), leaks) << "write " << n << "\n" << cut.Report();
    EXPECT_EQ(o.changed, 0);

    auto repaired = ReadBase("GENERAL");
    EXPECT_EQ(Leaks(repaired), 0u) << "write " << n << "\n" << repaired.Report();
    EXPECT_EQ(repaired.problems.size(), otherFaults) << "write " << n << "\n" << repaired.Report();
    ExpectSameText(cut, repaired, n);

    // The freed blocks serve the next save like any free block.
    ASSERT_TRUE(OpenBase("GENERAL"));
    MessageHeader next;
    ASSERT_NE(Save({std::string(600, 'n')}, MakeHeader(), 0, true, &next), 0);
    CloseMessageBase(ActiveBase());
    auto later = ReadBase("GENERAL");
    EXPECT_TRUE(later.ByNumber(next.number)->textWhole) << "write " << n;
    if (otherFaults == 0) {
      EXPECT_TRUE(later.whole()) << "write " << n << "\n" << later.Report();
    }
  }
  EXPECT_GT(leakedInAll, 0u) << "no write of the save left a block behind";
}

// A disk that fails for good from one write of the fourth save on leaves
// what a kill there leaves: nothing, records that nothing reaches, or the
// message in the NumberIndex but not linked in full. The repair, with no
// save after it, completes the message or returns the records, and the
// base is whole.
TEST_F(RepairTest, CompletesOrReturnsWhatASaveCutShortForGoodLeft) {
  const int writes = WritesOfTheFourthSave();
  int completed = 0;
  int orphaned = 0;
  for (int n = 0; n < writes; ++n) {
    Prepare();
    Countdown.forGood = true;
    CutShort(n);
    Countdown.forGood = false;
    auto cut = ReadBase("GENERAL");
    const auto* fourth = cut.ByNumber(4);
    const bool indexed = fourth != nullptr && fourth->inNumberIndex;
    const bool half = indexed && cut.info.messageCount == 3;
    // The header written, or only its record taken, and nothing links it.
    bool orphan = false;
    for (const auto& m : cut.messages) orphan |= !m.inNumberIndex && !m.inStampIndex;

    msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem);
    EXPECT_EQ(o.result, msgbase_repair::RepairResult::Done) << "write " << n;
    EXPECT_EQ(o.completed, half ? 4 : 0) << "write " << n << "\n" << cut.Report();
    EXPECT_EQ(o.freedHeaders, orphan ? 1 : 0) << "write " << n << "\n" << cut.Report();
    completed += half ? 1 : 0;
    orphaned += orphan ? 1 : 0;

    auto repaired = ReadBase("GENERAL");
    for (const std::string& p : repaired.problems) {
      // What an allocation cut short leaves: the next allocation takes it.
      EXPECT_NE(p.find("is on the free list but marked 0"), std::string::npos)
          << "write " << n << ": " << p;
    }
    if (indexed) {
      ASSERT_NE(repaired.ByNumber(4), nullptr) << "write " << n;
      EXPECT_EQ(repaired.info.messageCount, 4);
      EXPECT_EQ(repaired.ByNumber(4)->lines.back(), "f");
      EXPECT_EQ(repaired.Member("JOHN")->mail, (std::vector<int32_t>{1, 4})) << "write " << n;
    } else {
      EXPECT_EQ(repaired.ByNumber(4), nullptr) << "write " << n;
      EXPECT_EQ(repaired.messages.size(), 3u);
    }
    // Done once, a repair finds nothing more to do.
    msgbase_repair::RepairOutcome again = msgbase_repair::RepairMessageBase(kStem);
    EXPECT_EQ(again.completed + again.freedHeaders + again.freed, 0) << "write " << n;
  }
  EXPECT_GT(completed, 0);
  EXPECT_GT(orphaned, 0);
}

// A header in the NumberIndex above lastNumber that a save did not leave
// (its prevNumber is not lastNumber) is not linked in, and nothing reached
// is freed.
TEST_F(RepairTest, HeaderThatNoCutShortSaveLeftIsNotCompleted) {
  const int writes = WritesOfTheFourthSave();
  Prepare();
  Countdown.forGood = true;
  CutShort(writes - 1);  // all but the counters
  Countdown.forGood = false;
  auto cut = ReadBase("GENERAL");
  const auto* fourth = cut.ByNumber(4);
  ASSERT_TRUE(fourth != nullptr && fourth->inNumberIndex && cut.info.messageCount == 3)
      << cut.Report();
  Poke(".HDR", 8332 + static_cast<size_t>(fourth->record - 1) * 256 + message_header::kPrevNumber,
       2);
  const std::string before = Files();
  msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem);
  EXPECT_EQ(o.completed, 0);
  EXPECT_EQ(o.freedHeaders, 0);
  EXPECT_TRUE(Files() == before);
}

TEST_F(RepairTest, SoundBaseIsNotWritten) {
  Prepare();
  CloseMessageBase(ActiveBase());
  const std::string before = Files();
  int writes = 0;
  static int* counter;
  counter = &writes;
  dos::calls.write = [](dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
    ++*counter;
    return dos::NativeCalls().write(h, pos, buf, count, done);
  };
  msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem);
  dos::calls.write = dos::NativeCalls().write;
  EXPECT_EQ(o.result, msgbase_repair::RepairResult::Done);
  EXPECT_EQ(o.freed + o.leaked + o.batches, 0);
  EXPECT_EQ(writes, 0);
  EXPECT_TRUE(Files() == before);
}

TEST_F(RepairTest, DamagedBaseIsRefusedWithoutAWrite) {
  // Offsets: header records from 8332 (firstBlock at 17 in each), text
  // blocks from 256 (length byte at 1), firstFree at 8 of both files.
  constexpr size_t kHeaders = 8332;
  constexpr size_t kBlocks = 256;
  struct Case {
    const char* name;
    const char* problem;
  };
  const Case cases[] = {
      {"text free list comes back", ".MSG: free list comes back to record"},
      {"header free list out of range", ".HDR: free list leads to record 9999"},
      {"text chain into a free block", "which is not in use"},
      {"two chains share a block", "is also text of header record"},
      {"block of no bytes in a chain", "holds 0 bytes"},
  };
  for (const Case& c : cases) {
    Prepare();
    CutShort(3);  // leaks a text block, so that a repair would have work
    auto cut = ReadBase("GENERAL");
    ASSERT_GT(Leaks(cut), 0u);
    const auto& m1 = *cut.ByNumber(1);
    const auto& m2 = *cut.ByNumber(2);
    std::string msg = testing_support::ReadFile(BasePath("GENERAL", ".MSG"));
    int32_t firstFree = coding::DecodeInt32(reinterpret_cast<const uint8_t*>(msg.data()) + 8);
    const size_t header1 = kHeaders + static_cast<size_t>(m1.record - 1) * 256;
    const size_t header2 = kHeaders + static_cast<size_t>(m2.record - 1) * 256;
    const std::string name = c.name;
    if (name == "text free list comes back") {
      Poke(".MSG", kBlocks + static_cast<size_t>(firstFree - 1) * 256 + 2, firstFree);
    } else if (name == "header free list out of range") {
      Poke(".HDR", 8, 9999);
    } else if (name == "text chain into a free block") {
      Poke(".HDR", header1 + message_header::kFirstBlock, firstFree);
    } else if (name == "two chains share a block") {
      Poke(".HDR", header2 + message_header::kFirstBlock, m1.blocks.front());
    } else {
      std::string path = BasePath("GENERAL", ".MSG");
      msg[kBlocks + static_cast<size_t>(m1.blocks.front() - 1) * 256 + text_block::kData] = 0;
      testing_support::WriteFile(path, msg);
    }
    const std::string before = Files();
    msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem);
    EXPECT_EQ(o.result, msgbase_repair::RepairResult::Damaged) << c.name;
    ASSERT_FALSE(o.damage.empty()) << c.name;
    EXPECT_NE(o.damage.front().find(c.problem), std::string::npos) << c.name << ": " << o.damage.front();
    EXPECT_EQ(o.freed, 0) << c.name;
    EXPECT_TRUE(Files() == before) << c.name;
  }
}

// A node that holds the lock longer than a repair waits: after the opens,
// every lock is refused as held elsewhere.
int locksLeft = 0;

int RefuseAfterTheOpens(dos::Handle h, dos::LockMode mode, int64_t pos, int64_t len) {
  if (mode == dos::LockMode::kLock && locksLeft-- <= 0) return dos::kLockViolation;
  return dos::NativeCalls().lock(h, mode, pos, len);
}

TEST_F(RepairTest, BaseKeptLockedIsLeftAsItIs) {
  Prepare();
  CutShort(3);
  const std::string before = Files();
  console_.clear();
  locksLeft = 2;  // the header reads of the two opens
  dos::calls.lock = &RefuseAfterTheOpens;
  msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem);
  dos::calls.lock = dos::NativeCalls().lock;
  EXPECT_EQ(o.result, msgbase_repair::RepairResult::Busy);
  EXPECT_EQ(o.freed, 0);
  EXPECT_EQ(console_, "LOCK Error 33 on file MSG\\GENERAL.HDR\n");
  EXPECT_TRUE(Files() == before);
}

// A fake clock of one tick per reading, and the ticks at which the .HDR lock
// of the repair was taken and given back.
uint32_t now = 0;
std::vector<std::pair<uint32_t, uint32_t>> holds;
// The repair's .HDR handle: the first opened while watching.
bool watching = false;
dos::Handle watched = dos::kNoHandle;

int TimedLock(dos::Handle h, dos::LockMode mode, int64_t pos, int64_t len) {
  if (h != watched && watched != dos::kNoHandle) return dos::NativeCalls().lock(h, mode, pos, len);
  if (mode == dos::LockMode::kLock) holds.emplace_back(now, 0);
  if (mode == dos::LockMode::kUnlock && !holds.empty()) holds.back().second = now;
  return dos::NativeCalls().lock(h, mode, pos, len);
}

TEST_F(RepairTest, BatchesHoldTheLocksAboutASecondEach) {
  Prepare();
  LeakText(31);
  ASSERT_EQ(Leaks(ReadBase("GENERAL")), 31u);

  // The repair's .HDR handle is the first one opened from now on.
  watching = true;
  watched = dos::kNoHandle;
  dos::calls.open = [](const std::string& path, dos::Access access, dos::Handle* out) {
    int e = dos::NativeCalls().open(path, access, out);
    if (e == 0 && watching && watched == dos::kNoHandle) watched = *out;
    return e;
  };
  holds.clear();
  now = 0;
  dos::calls.ticks = [] { return ++now; };
  dos::calls.lock = &TimedLock;
  msgbase_repair::RepairLimits limits;
  limits.batchTicks = 9;
  msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem, limits);
  watching = false;
  dos::calls = dos::NativeCalls();

  EXPECT_EQ(o.result, msgbase_repair::RepairResult::Done);
  EXPECT_EQ(o.freed, 31);
  EXPECT_GE(o.batches, 3);
  // The open's header read and the starting point, then one hold per batch,
  // none longer than its limit and the reading that ends it.
  ASSERT_EQ(holds.size(), static_cast<size_t>(o.batches) + 2);
  for (size_t k = 2; k < holds.size(); ++k) {
    EXPECT_LE(holds[k].second - holds[k].first, static_cast<uint32_t>(limits.batchTicks) + 1)
        << "batch " << k;
  }
  auto base = ReadBase("GENERAL");
  EXPECT_TRUE(base.whole()) << base.Report();
}

// Another node saves in the middle of the repair: while it scans (between
// its reads of the .HDR and of the .MSG, so that the scan sees the new text
// but not its header), or while it waits for the lock of its second batch
// (the blocks freed so far are then the ones the save takes).
std::vector<dos::Handle> opened;
int foreignAtLock = 0;  // the repair's .HDR lock that lets the save in; 0: none
bool foreignInScan = false;
int repairLocks = 0;
bool inForeign = false;
RepairTest* current = nullptr;

void Foreign() {
  inForeign = true;
  current->ForeignSave();
  inForeign = false;
}

int WatchOpens(const std::string& path, dos::Access access, dos::Handle* out) {
  int e = dos::NativeCalls().open(path, access, out);
  if (e == 0 && watching && !inForeign) opened.push_back(*out);
  return e;
}

int LockWithAForeignSave(dos::Handle h, dos::LockMode mode, int64_t pos, int64_t len) {
  if (!inForeign && !opened.empty() && h == opened[0] && mode == dos::LockMode::kLock &&
      ++repairLocks == foreignAtLock) {
    Foreign();
  }
  return dos::NativeCalls().lock(h, mode, pos, len);
}

int ReadWithAForeignSave(dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  // The scan reads each file whole in one go.
  if (!inForeign && foreignInScan && opened.size() > 1 && h == opened[1] && pos == 0 &&
      count > 256) {
    foreignInScan = false;
    Foreign();
  }
  return dos::NativeCalls().read(h, pos, buf, count, done);
}

class RepairBesideNodesTest : public RepairTest {};

TEST_F(RepairBesideNodesTest, SavesBetweenTheStepsLoseNothing) {
  struct Case {
    const char* name;
    bool inScan;
    int atLock;  // 1: the open, 2: the starting point, 3: the first batch
  };
  const Case cases[] = {{"during the scan", true, 0}, {"between two batches", false, 4}};
  for (const Case& c : cases) {
    Prepare();
    LeakText(6);
    auto cut = ReadBase("GENERAL");
    ASSERT_EQ(Leaks(cut), 6u) << c.name;

    current = this;
    opened.clear();
    watching = true;
    repairLocks = 0;
    foreignAtLock = c.atLock;
    foreignInScan = c.inScan;
    dos::calls.open = &WatchOpens;
    dos::calls.lock = &LockWithAForeignSave;
    dos::calls.read = &ReadWithAForeignSave;
    msgbase_repair::RepairLimits limits;
    limits.batchBlocks = 2;
    msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem, limits);
    watching = false;
    dos::calls = dos::NativeCalls();

    EXPECT_EQ(o.result, msgbase_repair::RepairResult::Done) << c.name;
    EXPECT_EQ(o.freed, 6) << c.name;
    auto base = ReadBase("GENERAL");
    EXPECT_TRUE(base.whole()) << c.name << "\n" << base.Report();
    ASSERT_EQ(base.messages.size(), 4u) << c.name;
    EXPECT_EQ(base.ByNumber(4)->lines[1], "from another node") << c.name;
    ExpectSameText(cut, base, 0);
  }
}

// What a node deleting a message does to the files: the header record and
// its text go onto the free lists.
void DeleteMessage(const msgbase_check::StoredMessage& m) {
  auto push = [](const std::string& path, size_t dataStart, int32_t record) {
    std::string bytes = testing_support::ReadFile(path);
    size_t at = dataStart + static_cast<size_t>(record - 1) * 256;
    bytes[at] = static_cast<char>(255);
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + at + 2,
                        coding::DecodeInt32(reinterpret_cast<const uint8_t*>(bytes.data()) + 8));
    coding::EncodeInt32(reinterpret_cast<uint8_t*>(bytes.data()) + 8, record);
    testing_support::WriteFile(path, bytes);
  };
  push("MSG/GENERAL.HDR", 8332, m.record);
  for (int32_t b : m.blocks) push("MSG/GENERAL.MSG", 256, b);
}

const msgbase_check::StoredMessage* deleted = nullptr;

int ReadWithADeletion(dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  if (deleted != nullptr && opened.size() > 1 && h == opened[1] && pos == 0 && count > 256) {
    DeleteMessage(*deleted);
    deleted = nullptr;
  }
  return dos::NativeCalls().read(h, pos, buf, count, done);
}

// The scan reads the .HDR before a node deletes a message and the .MSG after:
// a chain into free blocks, which is no damage once the base is read again.
TEST_F(RepairBesideNodesTest, DeletionDuringTheScanIsNoDamage) {
  Prepare();
  CutShort(3);
  auto cut = ReadBase("GENERAL");
  const size_t leaks = Leaks(cut);
  ASSERT_GT(leaks, 0u);
  const msgbase_check::StoredMessage third = *cut.ByNumber(3);
  deleted = &third;
  opened.clear();
  watching = true;
  dos::calls.open = &WatchOpens;
  dos::calls.read = &ReadWithADeletion;
  msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem);
  watching = false;
  dos::calls = dos::NativeCalls();
  EXPECT_EQ(deleted, nullptr) << "the deletion came";
  EXPECT_EQ(o.result, msgbase_repair::RepairResult::Done) << (o.damage.empty() ? "" : o.damage.front());
  EXPECT_EQ(static_cast<size_t>(o.freed), leaks);
  EXPECT_EQ(Leaks(ReadBase("GENERAL")), 0u);
}

TEST_F(RepairBesideNodesTest, NodesInProcessesOfTheirOwn) {
  constexpr int kNodes = 3;
  constexpr int kEach = 15;
  Prepare();
  LeakText(40);
  ASSERT_EQ(Leaks(ReadBase("GENERAL")), 40u);

  // A clock nine times as fast as the BIOS's, in every process: a busy-file
  // wait takes 18 ms, and the 46 attempts still outlast a batch held by a
  // repair on a loaded machine (a count per call did not, under ASan).
  SetWaitMethod(2);
  dos::calls.ticks = [] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count() / 6);
  };
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char go = 0;
      if (read(gate[0], &go, 1) < 0) _exit(3);
      for (int i = 0; i < kEach; ++i) {
        if (!OpenBase("GENERAL")) _exit(4);
        std::string text = "node " + std::to_string(node) + " message " + std::to_string(i);
        if (Save({text, std::string(260, 'a')}, MakeHeader(i % 2 ? "JOHN" : "ALL")) == 0) _exit(5);
        CloseMessageBase(ActiveBase());
        usleep(300);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  msgbase_repair::RepairLimits limits;
  limits.batchBlocks = 1;
  limits.pauseTicks = 1;
  int32_t freed = 0;
  for (int round = 0; round < 50 && freed < 40; ++round) {
    msgbase_repair::RepairOutcome o = msgbase_repair::RepairMessageBase(kStem, limits);
    ASSERT_NE(o.result, msgbase_repair::RepairResult::Damaged) << o.damage.front();
    freed += o.freed;
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  msgbase_repair::RepairOutcome last = msgbase_repair::RepairMessageBase(kStem);
  EXPECT_EQ(last.result, msgbase_repair::RepairResult::Done);
  EXPECT_EQ(freed + last.freed, 40);
  auto base = ReadBase("GENERAL");
  EXPECT_TRUE(base.whole()) << base.Report();
  EXPECT_EQ(base.messages.size(), static_cast<size_t>(3 + kNodes * kEach));
}

}  // namespace
