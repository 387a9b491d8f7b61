// The whole-file check, the listing and forgetting a name, and the run's
// use of a file that a forget changed.
#include "index/index_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "index/hatch_index.h"
#include "index/index_check.h"
#include "index/index_lock.h"
#include "index/link_check.h"
#include "index/index_test_util.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "support/run_end.h"

namespace {

using index_test::Header;
using index_test::IndexTest;
using index_test::kFile;
using index_test::Node;
using index_test::OpenKept;
using index_test::ReadLe32;
using testing_support::CatchRunEnd;
using testing_support::RunEnded;

// A node on the reusable chain as a forget leaves it.
std::string Freed(int32_t next, std::string_view payload = {}) {
  // The chain runs through the parent field, so `next` goes in there, while both child links and
  // the key length are zero. The payload is a parameter because a forget leaves those bytes as
  // they were.
  return Node(next, 0, 0, "", payload);
}

// The tests write through Path() but hand the tools the bare kFile, so the scratch directory has
// to be the current one for both to mean the same file.
class ToolsTest : public testing_support::DosTest {
 protected:
  std::string Path() const { return dir_ / kFile; }
  void Put(const std::string& bytes) const { testing_support::WriteFile(Path(), bytes); }
  std::string Bytes() const { return testing_support::ReadFile(Path()); }

  testing_support::ScratchDir dir_;
};

// Builds the file through the run's own insertions, each key's payload
// block being the key itself.
void InsertByRun(const std::vector<std::string>& keys, int32_t payloadSize = 0) {
  // OpenKept writes each insertion at once, so the file is complete after the close. An empty
  // `keys` just creates the file with its header. A key already in the file fails the expectation,
  // since InsertKey then returns false.
  HatchIndex ix = OpenKept(kFile, payloadSize);
  for (const std::string& k : keys) EXPECT_TRUE(InsertKey(ix, k, k)) << k;
  CloseIndex(ix);
}

// --- the check ------------------------------------------------------------

TEST(CheckIndexFileTest, FaultsOfSoundAndDamagedFiles) {
  // CheckIndexFile works on bytes in memory, so these tests need no fixture and no file on disk.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> faults;
  };
  // The expected texts are exact. In the second case the stride is 49 + 2 = 51, so four nodes fit
  // and "xyz" is a remainder that is no fault; node 4 has links to 7, but nothing reaches it, so
  // they are not judged. In the last case the walk meets Z, M, T: M after Z is a key fault, T
  // after M is not, and the chain's fault comes after those of the tree.
  const std::vector<Case> cases = {
      {"new file", Header(0, 0, 0), {}},
      {"tree, chain, payloads, a node on neither and a remainder",
       Header(2, 1, 3) + Node(0, 2, 0, "M", "pp") + Node(1, 0, 0, "D", "pp") + Freed(0, "pp") +
           Node(7, 7, 7, "X", "pp") + "xyz",
       {}},
      {"empty tree with a chain", Header(0, 0, 1) + Freed(0), {}},
      {"header cut short",
       std::string(5, '\0'),
       {"file shorter than its 12-byte header (5 bytes)"}},
      {"negative payload size", Header(-1, 0, 0), {"negative payload size (-1)"}},
      {"root past the end",
       Header(0, 5, 0) + Node(0, 0, 0, "M"),
       {"link past the end of the file at the header (rootNode = 5, 1 node in the file)"}},
      {"link past the end",
       Header(0, 1, 0) + Node(0, 0, 9, "M"),
       {"link past the end of the file at node 1 (greater = 9, 1 node in the file)"}},
      {"negative link",
       Header(0, 1, 0) + Node(0, -3, 0, "M"),
       {"link below node 1 at node 1 (less = -3, 1 node in the file)"}},
      {"loop",
       Header(0, 1, 0) + Node(0, 0, 2, "M") + Node(1, 0, 1, "T"),
       {"loop at node 1 (reached again from node 2)"}},
      {"node with two parents",
       Header(0, 1, 0) + Node(0, 2, 2, "M") + Node(1, 0, 0, "C"),
       {"node 2 reached twice (from node 1 and from node 1)"}},
      {"keys out of order, odd bytes quoted",
       Header(0, 1, 0) + Node(0, 0, 2, "M") + Node(1, 0, 0, "A\x01\x80\""),
       {"keys out of order at node 2 (\"A\\x01\\x80\\x22\" after \"M\" of node 1)"}},
      {"duplicate key",
       Header(0, 1, 0) + Node(0, 0, 2, "M") + Node(1, 0, 0, "M"),
       {"duplicate key at node 2 (\"M\", also at node 1)"}},
      {"parent link names another node",
       Header(0, 1, 0) + Node(0, 2, 0, "M") + Node(5, 0, 0, "D"),
       {"parent link disagrees at node 2 (parent = 5, reached from node 1)"}},
      {"root with a parent",
       Header(0, 1, 0) + Node(4, 0, 0, "M"),
       {"parent link disagrees at node 1 (parent = 4, reached from the header)"}},
      {"chain head past the end",
       Header(0, 1, 7) + Node(0, 0, 0, "M"),
       {"free chain: link past the end of the file at the header (firstFreeNode = 7, 1 node in "
        "the file)"}},
      {"chain runs into the tree",
       Header(0, 1, 2) + Node(0, 0, 0, "M") + Freed(1),
       {"free chain reaches node 1, which is in the tree (from node 2)"}},
      {"chain loops",
       Header(0, 1, 2) + Node(0, 0, 0, "M") + Freed(3) + Freed(2),
       {"loop in the free chain at node 2 (reached again from node 3)"}},
      {"several faults, all listed",
       Header(0, 1, 9) + Node(0, 2, 3, "M") + Node(1, 0, 0, "Z") + Node(2, 0, 0, "T"),
       {"keys out of order at node 1 (\"M\" after \"Z\" of node 2)",
        "parent link disagrees at node 3 (parent = 2, reached from node 1)",
        "free chain: link past the end of the file at the header (firstFreeNode = 9, 3 nodes in "
        "the file)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing whole vectors checks the number and order of the faults as well as their wording.
    EXPECT_EQ(CheckIndexFile(c.bytes), c.faults);
  }
}

TEST(CheckIndexFileTest, ListsAtMostTheCapAndSaysSo) {
  // A chain of 150 nodes along the greater links, every parent link wrong.
  std::string bytes = Header(0, 1, 0);
  // Node n is reached from node n - 1, so parent 99 fits node 100 alone and the other 149 nodes
  // give a fault each. The test holds as long as kMaxFaults stays below that.
  for (int32_t n = 1; n <= 150; ++n) {
    std::string key = "K";
    // Adding 1000 gives each number four digits, so the keys ascend as strings. With plain numbers
    // "K10" would sort before "K9" and key order faults would mix in.
    key += std::to_string(1000 + n);  // gcc 12 at -O3 warns of "K" + string falsely
    bytes += Node(99, 0, n < 150 ? n + 1 : 0, key);
  }
  std::vector<std::string> faults = CheckIndexFile(bytes);
  // The notice comes on top of the cap, as one more element. This has to be an ASSERT, because
  // back() on an empty vector is undefined.
  ASSERT_EQ(faults.size(), index_file::kMaxFaults + 1);
  EXPECT_EQ(faults.back(), "further faults not listed");
}

// --- the listing ----------------------------------------------------------

TEST_F(ToolsTest, ListingOfSoundFiles) {
  struct Figures {
    // Depth counts nodes, not links, on the longest way down: M, D, A makes 3. The node count
    // takes in nodes of the tree, of the chain and of neither, so it equals keys + freeChain +
    // unused.
    int32_t depth, nodeCount, freeChain, unused, payloadSize;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<IndexEntry> entries;
    Figures want;
  };
  // Entries are in key order, each with its node number. In the last case the stride is 52 and the
  // chain runs from the header's 4 to node 1 and ends there. Node 3 is on neither, although its
  // own links name node 1, so the figures are 1 key + 2 free + 1 unused = 4 nodes, and "xy" counts
  // for nothing.
  const std::vector<Case> cases = {
      {"new file", Header(0, 0, 0), {}, {0, 0, 0, 0, 0}},
      {"bushy tree, as the run builds M D T A F",
       Header(0, 1, 0) + Node(0, 2, 3, "M") + Node(1, 4, 5, "D") + Node(1, 0, 0, "T") +
           Node(2, 0, 0, "A") + Node(2, 0, 0, "F"),
       {{4, "A"}, {2, "D"}, {5, "F"}, {1, "M"}, {3, "T"}},
       {3, 5, 0, 0, 0}},
      {"chain of ascending names",
       Header(0, 1, 0) + Node(0, 0, 2, "A") + Node(1, 0, 3, "B") + Node(2, 0, 0, "C"),
       {{1, "A"}, {2, "B"}, {3, "C"}},
       {3, 3, 0, 0, 0}},
      {"payloads, a chain of two, a node on neither, a remainder",
       Header(3, 2, 4) + Freed(0, "ppp") + Node(0, 0, 0, "N", "ppp") + Node(1, 1, 1, "?", "ppp") +
           Freed(1, "ppp") + "xy",
       {{2, "N"}},
       {1, 4, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.bytes);
    IndexListing l = ListIndex(kFile);
    EXPECT_EQ(l.error, "");
    EXPECT_TRUE(l.faults.empty());
    // The loop below indexes both vectors by the length of the expected one, so a shorter listing
    // must stop the test here.
    ASSERT_EQ(l.entries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(l.entries[i].node, c.entries[i].node);
      EXPECT_EQ(l.entries[i].key, c.entries[i].key);
    }
    EXPECT_EQ(l.keyCount, static_cast<int32_t>(c.entries.size()));
    EXPECT_EQ(l.depth, c.want.depth);
    EXPECT_EQ(l.nodeCount, c.want.nodeCount);
    EXPECT_EQ(l.freeChainLength, c.want.freeChain);
    EXPECT_EQ(l.unusedNodes, c.want.unused);
    EXPECT_EQ(l.payloadSize, c.want.payloadSize);
    // Listing must leave the file as it was, down to the remainder after the last node.
    EXPECT_EQ(Bytes(), c.bytes);
  }
}

// The access each open asked for.
std::vector<dos::Access> opens;
// Stands in for dos::calls.open and passes the request on. It has to go through NativeCalls(),
// since dos::calls.open is this very function and would recurse. `opens` is shared by the tests,
// so each clears it before installing the hook.
int RecordingOpen(const std::string& path, dos::Access access, dos::Handle* out) {
  opens.push_back(access);
  return dos::NativeCalls().open(path, access, out);
}
int DeniedOpen(const std::string&, dos::Access, dos::Handle*) { return dos::kAccessDenied; }
// Sets `done` as well as returning the error, so the caller sees no bytes read and no stale count.
int FailingRead(dos::Handle, int64_t, void*, size_t, size_t* done) {
  *done = 0;
  return dos::kGeneralFailure;
}

TEST_F(ToolsTest, ListingOpensReadOnlyAndNamesWhatIsWrong) {
  Put(Header(0, 1, 0) + Node(0, 0, 0, "M"));
  opens.clear();
  dos::calls.open = RecordingOpen;
  EXPECT_EQ(ListIndex(kFile).error, "");
  // The whole list is compared, so a second open would fail here just as one asking for write
  // access would.
  EXPECT_EQ(opens, std::vector<dos::Access>{dos::Access::kReadOnly});
  dos::calls.open = dos::NativeCalls().open;

  IndexListing missing = ListIndex("NOFILE.DAT");
  EXPECT_EQ(missing.error, "cannot open NOFILE.DAT: file not found (DOS error 2)");
  // A run creates an index it doesn't find; the listing must not.
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir_ / "NOFILE.DAT"));

  dos::calls.read = FailingRead;
  EXPECT_EQ(ListIndex(kFile).error, "cannot read Korridan.DAT: general failure (DOS error 31)");
  dos::calls.read = dos::NativeCalls().read;

  // A damaged file: the message names the first fault, the listing still
  // shows what the walk reached.
  const std::string looped = Header(0, 1, 0) + Node(0, 0, 2, "M") + Node(1, 0, 1, "T");
  // Node 1 leads to node 2 by its greater link and node 2 back to node 1. The walk stops at the
  // repeat, so both names are still counted once.
  Put(looped);
  IndexListing l = ListIndex(kFile);
  EXPECT_EQ(l.error, "Korridan.DAT is damaged: loop at node 1 (reached again from node 2)");
  EXPECT_EQ(l.faults.size(), 1u);
  EXPECT_EQ(l.keyCount, 2);
  EXPECT_EQ(Bytes(), looped);

  // The tree itself is sound here; just the chain head 9 lies past the two nodes. Node 2 has a
  // stray parent field, but nothing reaches it, so the chain is the first fault named.
  Put(Header(0, 1, 9) + Node(0, 0, 0, "M") + Node(5, 0, 0, "X"));
  EXPECT_EQ(ListIndex(kFile).error,
            "Korridan.DAT is damaged: free chain: link past the end of the file at the header "
            "(firstFreeNode = 9, 2 nodes in the file)");
}

// --- forgetting -----------------------------------------------------------

struct ForgetCase {
  const char* name;
  std::vector<std::string> inserts;  // the run builds the file from these...
  std::string start;                 // ...or, when there are none, these bytes
  std::string key;
  bool found;
  // The node that went to the chain, which need not be the one that held the key: with two
  // children the successor's node is freed instead. It is 0 when the key is absent.
  int32_t freedNode;
  std::string after;  // the whole file
};

// As long as a key can be: the node has 35 bytes for it, from offset 14 to 48. Anything beyond is
// cut off before the search.
const std::string k35(35, 'K');

const std::vector<ForgetCase>& ForgetCases() {
  // The deep successor case shows the method. The inserts give M 1, D 2, T 3, A 4, H 5, F 6, G 7.
  // D has two children, so its successor F is copied into node 2, whose links stay; G, the greater
  // child of F, takes F's place as the less child of H, with parent 5; node 6 goes to the chain.
  // In the payload case the freed node still holds its old "tt".
  static const std::vector<ForgetCase> cases = {
      {"leaf on the less side", {"M", "D", "T"}, "", "D", true, 2,
       Header(0, 1, 2) + Node(0, 0, 3, "M") + Freed(0) + Node(1, 0, 0, "T")},
      {"leaf on the greater side", {"M", "D", "T"}, "", "T", true, 3,
       Header(0, 1, 3) + Node(0, 2, 0, "M") + Node(1, 0, 0, "D") + Freed(0)},
      {"one child on the less side", {"M", "D", "A"}, "", "D", true, 2,
       Header(0, 1, 2) + Node(0, 3, 0, "M") + Freed(0) + Node(1, 0, 0, "A")},
      {"one child on the greater side", {"M", "D", "F"}, "", "D", true, 2,
       Header(0, 1, 2) + Node(0, 3, 0, "M") + Freed(0) + Node(1, 0, 0, "F")},
      {"two children, the successor is the greater child", {"M", "D", "T", "A", "F"}, "", "D",
       true, 5,
       Header(0, 1, 5) + Node(0, 2, 3, "M") + Node(1, 4, 0, "F") + Node(1, 0, 0, "T") +
           Node(2, 0, 0, "A") + Freed(0)},
      {"two children, the successor lies deeper and has a greater child",
       {"M", "D", "T", "A", "H", "F", "G"}, "", "D", true, 6,
       Header(0, 1, 6) + Node(0, 2, 3, "M") + Node(1, 4, 5, "F") + Node(1, 0, 0, "T") +
           Node(2, 0, 0, "A") + Node(2, 7, 0, "H") + Freed(0) + Node(5, 0, 0, "G")},
      {"root, the only key", {"M"}, "", "M", true, 1, Header(0, 0, 1) + Freed(0)},
      {"root with a lesser child", {"M", "D"}, "", "M", true, 1,
       Header(0, 2, 1) + Freed(0) + Node(0, 0, 0, "D")},
      {"root with a greater child", {"M", "T"}, "", "M", true, 1,
       Header(0, 2, 1) + Freed(0) + Node(0, 0, 0, "T")},
      {"root with two children", {"M", "D", "T"}, "", "M", true, 3,
       Header(0, 1, 3) + Node(0, 2, 0, "T") + Node(1, 0, 0, "D") + Freed(0)},
      {"inside a chain of ascending names", {"A", "B", "C", "D"}, "", "B", true, 2,
       Header(0, 1, 2) + Node(0, 0, 3, "A") + Freed(0) + Node(1, 0, 4, "C") + Node(3, 0, 0, "D")},
      {"key absent", {"M", "D"}, "", "E", false, 0,
       Header(0, 1, 0) + Node(0, 2, 0, "M") + Node(1, 0, 0, "D")},
      {"a proper beginning is absent", {"MM"}, "", "M", false, 0,
       Header(0, 1, 0) + Node(0, 0, 0, "MM")},
      {"empty index", {}, Header(0, 0, 0), "A", false, 0, Header(0, 0, 0)},
      {"key cut to 35 characters", {k35}, "", k35 + "XYZ", true, 1, Header(0, 0, 1) + Freed(0)},
      {"the freed node heads the existing chain", {},
       Header(0, 1, 3) + Node(0, 2, 0, "M") + Node(1, 0, 0, "D") + Freed(0), "D", true, 2,
       Header(0, 1, 2) + Node(0, 0, 0, "M") + Freed(3) + Freed(0)},
      {"the successor's payload moves with its key", {},
       Header(2, 1, 0) + Node(0, 2, 3, "M", "mm") + Node(1, 0, 0, "D", "dd") +
           Node(1, 0, 0, "T", "tt"),
       "M", true, 3,
       Header(2, 1, 3) + Node(0, 2, 0, "T", "tt") + Node(1, 0, 0, "D", "dd") + Freed(0, "tt")},
  };
  return cases;
}

void PutStart(const ForgetCase& c, const std::string& path) {
  // No inserts means the case gives its start as bytes, for shapes that insertions alone don't
  // make, such as an existing chain.
  if (c.inserts.empty()) {
    testing_support::WriteFile(path, c.start);
    return;
  }
  // A bare header wipes out what the last case left. Otherwise the keys would be added to the old
  // tree under other node numbers.
  testing_support::WriteFile(path, Header(0, 0, 0));
  HatchIndex ix = OpenKept(kFile, 0);
  // The order of the inserts fixes the layout: into an empty tree without a chain, the first key
  // gets node 1, the second node 2, and so on. The expected bytes rely on it.
  for (const std::string& k : c.inserts) InsertKey(ix, k, "");
  CloseIndex(ix);
}

TEST_F(ToolsTest, ForgetShapes) {
  for (const ForgetCase& c : ForgetCases()) {
    SCOPED_TRACE(c.name);
    PutStart(c, Path());
    ForgetResult r = ForgetKey(kFile, c.key);
    // An absent key is no error; `found` alone tells it apart from a name that was forgotten.
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.freedNode, c.freedNode);
    // Comparing the whole file also shows that its length is unchanged and that a freed node's key
    // and links are zeroed.
    EXPECT_EQ(Bytes(), c.after);
    // Guards the table too: expected bytes that were not a sound index would fail here.
    EXPECT_EQ(CheckIndexFile(Bytes()), std::vector<std::string>{});
  }
}

TEST_F(ToolsTest, ForgetRefusesWhatItCannotSafelyChange) {
  EXPECT_EQ(ForgetKey("NOFILE.DAT", "A").error,
            "cannot open NOFILE.DAT: file not found (DOS error 2)");
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir_ / "NOFILE.DAT"));

  // Only the parent field of node 2 is wrong, which a run accepts at open. A forget asks for the
  // full check to pass, because unlinking a node has to know its true parent.
  const std::string damaged = Header(0, 1, 0) + Node(0, 2, 0, "M") + Node(5, 0, 0, "D");
  Put(damaged);
  ForgetResult r = ForgetKey(kFile, "D");
  EXPECT_EQ(r.error,
            "Korridan.DAT is damaged: parent link disagrees at node 2 (parent = 5, reached from "
            "node 1); nothing changed");
  EXPECT_EQ(r.faults.size(), 1u);
  // D can be reached in the tree, yet `found` stays false, because the file is refused before the
  // key counts.
  EXPECT_FALSE(r.found);
  EXPECT_EQ(Bytes(), damaged);

  Put(Header(0, 1, 0) + Node(0, 0, 0, "M"));
  opens.clear();
  dos::calls.open = RecordingOpen;
  EXPECT_EQ(ForgetKey(kFile, "Z").error, "");
  // Z isn't in the file and nothing gets written, but the one open still asks for write access: it
  // is made before the search can tell whether a change is needed.
  EXPECT_EQ(opens, std::vector<dos::Access>{dos::Access::kReadWrite});
  dos::calls.open = DeniedOpen;
  EXPECT_EQ(ForgetKey(kFile, "M").error, "cannot open Korridan.DAT: access denied (DOS error 5)");
  dos::calls.open = dos::NativeCalls().open;
  EXPECT_EQ(Bytes(), Header(0, 1, 0) + Node(0, 0, 0, "M"));
}

// A forget waits for a run that holds the lock, as a second run would, and
// changes nothing when the run keeps it.
uint32_t clockTicks = 0;
// Moves by one at each reading, so a wait of 60 seconds passes in as many readings as it has ticks
// and takes no real time.
uint32_t MovingClock() { return ++clockTicks; }
void NoIdle() {}

TEST_F(ToolsTest, ForgetAndRepairWaitForARunAndChangeNothingWhenItStays) {
  // The greater link 9 makes the file damaged, so a forget would refuse it and a repair would
  // rebuild it. Getting the busy message from both shows that the lock comes before any verdict on
  // the contents.
  const std::string file = Header(0, 1, 0) + Node(0, 0, 9, "M");
  Put(file);
  dos::calls.ticks = MovingClock;
  dos::calls.idle = NoIdle;
  dos::Handle run = dos::kNoHandle;
  ASSERT_EQ(dos::Open(kFile, dos::Access::kReadWrite, &run), dos::kOk);
  // The lock covers the single byte at kRunLockOffset, the same one the tools ask for; a lock
  // elsewhere in the file wouldn't hold them up.
  ASSERT_EQ(dos::LockRange(run, dos::LockMode::kLock, index_file::kRunLockOffset, 1), dos::kOk);
  uint32_t start = clockTicks;
  ForgetResult forget = ForgetKey(kFile, "M");
  EXPECT_EQ(forget.error, "another run holds Korridan.DAT; waited 60 seconds, nothing changed");
  EXPECT_TRUE(forget.busy);  // the tool's exit code 75
  // The clock moves just when it is read, so this difference shows that the forget itself waited
  // the full time before giving up.
  EXPECT_GE(clockTicks - start, index_file::kRunLockWaitTicks);
  IndexRepair repair = RepairIndex(kFile);
  EXPECT_EQ(repair.error, "another run holds Korridan.DAT; waited 60 seconds, nothing changed");
  EXPECT_TRUE(repair.busy);
  EXPECT_TRUE(Bytes() == file);
  // A repair that gave up must not have begun its work, so no backup may exist either.
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir_ / "Korridan.BAK"));
  dos::Close(run);
}

// The keys a sorted walk of `bytes` reaches (the survey's, independently
// of the repair).
std::vector<std::string> Reachable(const std::string& bytes) {
  std::vector<std::string> keys;
  for (int32_t n : index_file::SurveyIndex(bytes).inOrder) {
    // Nodes are numbered from 1 and follow the 12-byte header. With payload size 3, node 2 starts
    // at 12 + 52 = 64, its key length is at 77 and its key at 78.
    size_t at = 12 + static_cast<size_t>(n - 1) * (49 + static_cast<size_t>(ReadLe32(bytes, 0)));
    keys.push_back(bytes.substr(at + 14, static_cast<uint8_t>(bytes[at + 13])));
  }
  // unique() drops equal neighbours only, so the sort has to come first. It also means that this
  // list says nothing about key order in the file; CheckIndexFile covers that.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

TEST_F(ToolsTest, RepairRebuildsEveryReachableNameAndKeepsTheOldBytes) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> keys;  // the names the rebuilt file holds
  };
  // In the first case 30 of 49 bytes remain of node 4, so the file counts three nodes and Z is
  // lost. In the third, both links of M lead to C, and X stands wrongly below C; each name is kept
  // once, and UNREACHED is dropped because no link leads to it. A header cut short leaves an empty
  // index.
  const std::vector<Case> cases = {
      {"cut inside the last node",
       Header(0, 1, 0) + Node(0, 2, 3, "M") + Node(1, 0, 0, "C") +
           Node(1, 0, 4, "T") + Node(3, 0, 0, "Z").substr(0, 30),
       {"C", "M", "T"}},
      {"loop", Header(0, 1, 0) + Node(0, 0, 2, "M") + Node(1, 0, 1, "T"), {"M", "T"}},
      {"two links to one node, keys out of order and twice",
       Header(0, 1, 0) + Node(0, 2, 2, "M") + Node(1, 3, 0, "C") + Node(2, 0, 0, "X") +
           Node(0, 0, 0, "UNREACHED"),
       {"C", "M", "X"}},
      {"free chain into the tree", Header(0, 1, 2) + Node(0, 2, 0, "M") + Node(1, 0, 0, "C"),
       {"C", "M"}},
      {"payloads kept",
       Header(3, 1, 9) + Node(0, 2, 0, "M", "pm1") + Node(1, 0, 0, "C", "pc2"),
       {"C", "M"}},
      {"header cut short", std::string(7, '\0'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.file);
    // Takes away the last case's backup, so that the one read below can only come from this
    // repair.
    std::remove((dir_ / "Korridan.BAK").c_str());
    IndexRepair r = RepairIndex(kFile);
    EXPECT_EQ(r.error, "");
    // A repair that worked has an empty error but still lists the faults it found.
    EXPECT_FALSE(r.faults.empty());
    EXPECT_EQ(r.keysKept, static_cast<int32_t>(c.keys.size()));
    EXPECT_EQ(r.backupPath, "Korridan.BAK");
    EXPECT_TRUE(testing_support::ReadFile(dir_ / "Korridan.BAK") == c.file);
    // The rebuilt file must have taken the index's own name, with no copy left under the NEW one.
    EXPECT_FALSE(testing_support::FileExistsOnHost(dir_ / "Korridan.NEW"));
    std::string rebuilt = Bytes();
    EXPECT_EQ(CheckIndexFile(rebuilt), std::vector<std::string>{});
    EXPECT_EQ(Reachable(rebuilt), c.keys);
    // The run takes the rebuilt file and finds every name in it.
    HatchIndex ix = OpenIndex(kFile, 0);
    for (const std::string& k : c.keys) EXPECT_GT(FindKey(ix, k), 0) << k;
    CloseIndex(ix);
  }
  // Payloads travel with their names; a sound file is left alone.
  Put(Header(3, 1, 9) + Node(0, 2, 0, "M", "pm1") + Node(1, 0, 0, "C", "pc2"));
  ASSERT_EQ(RepairIndex(kFile).error, "");
  // The chain head 9 was the fault. The rebuilt file has no chain, so the field is 0, and "pm1"
  // and "pc2" still stand with M and C.
  EXPECT_EQ(Bytes(), Header(3, 1, 0) + Node(0, 2, 0, "M", "pm1") + Node(1, 0, 0, "C", "pc2"));
  const std::string sound = Bytes();
  // With the backup gone, its absence further down proves that the second repair wrote none.
  std::remove((dir_ / "Korridan.BAK").c_str());
  IndexRepair again = RepairIndex(kFile);
  EXPECT_EQ(again.error, "");
  EXPECT_TRUE(again.faults.empty());
  EXPECT_TRUE(Bytes() == sound);
  EXPECT_FALSE(testing_support::FileExistsOnHost(dir_ / "Korridan.BAK"));
}

TEST(SiblingPathTest, ReplacesTheExtensionOfTheLastComponent) {
  EXPECT_EQ(SiblingPath("Korridan.DAT", "BAK"), "Korridan.BAK");
  // The dot in "BBS.D" belongs to a directory, and INDEX has no extension, so the new one is
  // appended. The next case shows that a forward slash ends a directory as well.
  EXPECT_EQ(SiblingPath("C:\\BBS.D\\INDEX", "NEW"), "C:\\BBS.D\\INDEX.NEW");
  EXPECT_EQ(SiblingPath("dir.x/K.DAT", "BAK"), "dir.x/K.BAK");
}

// Countdown fault injection on the writes of a forget.
int writeCountdown = 0;
int writeCode = 0;  // 0: the write moves nothing and reports success
int FailingWrite(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  // Fails exactly one write. From 3 the countdown goes 2, 1, 0, so the third write fails; after
  // that it is negative, and later writes go through.
  if (--writeCountdown == 0) {
    *done = 0;
    return writeCode;
  }
  return dos::NativeCalls().write(h, pos, buf, count, done);
}

class InterruptedForgetTest : public IndexTest {};

// Whichever write of a forget fails, the forget reports it without ending
// the run, and the file serves the run as it is: every other name is
// found, the forgotten one only when nothing was written, and a new name
// goes in. The inspection tool's check may call it damaged meanwhile, and
// its repair then keeps every other name too.
TEST_P(InterruptedForgetTest, LeavesAFileTheRunCanUseAfterARepair) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string forget;
  };
  const std::vector<Case> cases = {
      {"two children, deep successor", {"M", "D", "T", "A", "H", "F", "G"}, "D"},
      {"root with two children", {"M", "D", "T"}, "M"},
      {"root with one child", {"M", "D", "A"}, "M"},
      {"one child", {"M", "D", "A", "Z"}, "D"},
  };
  for (const Case& c : cases) {
    // 19 is an error returned by the call itself. 0 is a write that reports success with no bytes
    // moved, which the forget must notice from the count and report as 101.
    for (int code : {0, 19}) {
      bool completed = false;
      // Raises the failing write until the forget gets through without meeting it, so each write
      // has its turn and their number needn't be known here. A forget of four writes would fail at
      // 1 to 4 and complete at 5.
      for (int failAt = 1; !completed; ++failAt) {
        SCOPED_TRACE(std::string(c.name) + " code " + std::to_string(code) + " write " +
                     std::to_string(failAt));
        // Ends the loop if a forget never completes.
        ASSERT_LT(failAt, 10);
        // Each round starts from a fresh file, as the last one left it partly changed. The keys
        // are inserted before the failing write is installed, so the countdown counts writes of
        // the forget alone.
        Put(Header(0, 0, 0));
        InsertByRun(c.keys);
        writeCountdown = failAt;
        writeCode = code;
        dos::calls.write = FailingWrite;
        ForgetResult r = ForgetKey(kFile, c.forget);
        // Put back at once, since the run and the repair below must be able to write.
        dos::calls.write = dos::NativeCalls().write;
        // The key was located before the first write, so `found` is true even when the forget then
        // fails.
        EXPECT_TRUE(r.found);
        completed = r.error.empty();
        if (!completed) {
          EXPECT_NE(r.error.find("; the name may be only partly forgotten"), std::string::npos)
              << r.error;
          EXPECT_NE(r.error.find(code == 0 ? "(DOS error 101)" : "(DOS error 19)"),
                    std::string::npos)
              << r.error;
        }
        // Only a stale parent link or the successor's name standing twice
        // may show between the writes; the reusable chain is always sound.
        std::vector<std::string> faults = CheckIndexFile(Bytes());
        for (const std::string& fault : faults) {
          EXPECT_FALSE(completed) << fault;
          EXPECT_TRUE(fault.starts_with("parent link disagrees") ||
                      fault.starts_with("duplicate key"))
              << fault;
        }
        // Loops, cross-links and links out of range would stop a run from opening the file, so
        // none may show after any of the writes, even where the full check finds a fault.
        EXPECT_EQ(index_file::CheckLinksOfFile(Bytes()), "");
        // The run below adds N and so changes the file; the repair has to be tried on the bytes as
        // the forget left them.
        const std::string left = Bytes();
        CatchRunEnd catcher;
        try {
          HatchIndex ix = OpenKept(kFile, 0);
          for (const std::string& k : c.keys) {
            if (k != c.forget) {
              EXPECT_GT(FindKey(ix, k), 0) << k;
            }
          }
          // The name leaves with the first write.
          EXPECT_EQ(FindKey(ix, c.forget) > 0, failAt == 1);
          EXPECT_TRUE(InsertKey(ix, "N", ""));
          EXPECT_GT(FindKey(ix, "N"), 0);
          CloseIndex(ix);
        } catch (const RunEnded& e) {
          ADD_FAILURE() << "the run ended with " << e.code;
        }
        // Without faults a repair would leave the file alone, so there is nothing more to try.
        if (!faults.empty()) {
          Put(left);
          ASSERT_EQ(RepairIndex(kFile).error, "");
          HatchIndex ix = OpenIndex(kFile, 0);
          for (const std::string& k : c.keys) {
            if (k != c.forget) {
              EXPECT_GT(FindKey(ix, k), 0) << k << ", repaired";
            }
          }
          CloseIndex(ix);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, InterruptedForgetTest, ::testing::Bool(), index_test::ModeName);

class ForgetThenRunTest : public IndexTest {};

// The run takes freed nodes back from the head of the chain, the most
// recently freed first, and appends once the chain is used up.
TEST_P(ForgetThenRunTest, TheRunReusesFreedNodes) {
  // The nodes are M 1, D 2, T 3, A 4, F 5, P 6, Z 7; the numbers below follow from this.
  InsertByRun({"M", "D", "T", "A", "F", "P", "Z"});
  ForgetResult first = ForgetKey(kFile, "D");   // two children: F's node 5 is freed
  ForgetResult second = ForgetKey(kFile, "Z");  // a leaf, node 7
  ASSERT_EQ(first.error + second.error, "");
  EXPECT_EQ(first.freedNode, 5);
  EXPECT_EQ(second.freedNode, 7);
  // Offset 8 is the header's chain head. Z was freed last, so the chain is 7, then 5.
  EXPECT_EQ(ReadLe32(Bytes(), 8), 7);

  HatchIndex ix = OpenKept(kFile, 0);
  EXPECT_EQ(FindKey(ix, "D"), 0);
  EXPECT_EQ(FindKey(ix, "Z"), 0);
  // F moved into D's node when D was forgotten, so it answers with 2 and no longer with 5.
  EXPECT_EQ(FindKey(ix, "F"), 2);
  for (const char* k : {"M", "T", "A", "P"}) EXPECT_GT(FindKey(ix, k), 0) << k;

  // Q takes node 7 and the head falls to 5; D then takes 5 and the head becomes 0; B finds the
  // chain empty and is appended as node 8.
  EXPECT_TRUE(InsertKey(ix, "Q", ""));
  EXPECT_EQ(FindKey(ix, "Q"), 7);
  EXPECT_EQ(ReadLe32(Bytes(), 8), 5);
  EXPECT_TRUE(InsertKey(ix, "D", ""));
  EXPECT_EQ(FindKey(ix, "D"), 5);
  EXPECT_EQ(ReadLe32(Bytes(), 8), 0);
  EXPECT_TRUE(InsertKey(ix, "B", ""));
  EXPECT_EQ(FindKey(ix, "B"), 8);
  CloseIndex(ix);

  EXPECT_EQ(CheckIndexFile(Bytes()), std::vector<std::string>{});
  IndexListing l = ListIndex(kFile);
  std::vector<std::string> keys;
  for (const IndexEntry& e : l.entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "D", "F", "M", "P", "Q", "T"}));
  EXPECT_EQ(l.nodeCount, 8);
  EXPECT_EQ(l.freeChainLength, 0);
}

// When the last name goes the tree is empty, and the run starts again at
// node 1 as it does for any empty tree, dropping the chain.
TEST_P(ForgetThenRunTest, EmptiedTreeStartsAgainAtNodeOne) {
  InsertByRun({"M", "D"});
  ASSERT_EQ(ForgetKey(kFile, "M").error, "");
  ASSERT_EQ(ForgetKey(kFile, "D").error, "");
  // Forgetting M makes D in node 2 the root and frees node 1. Forgetting D empties the tree and
  // puts node 2 in front, so the chain is 2, then 1.
  EXPECT_EQ(Bytes(), Header(0, 0, 2) + Freed(0) + Freed(1));
  InsertByRun({"N"});
  // N is written to node 1, which the old chain still leads to by way of node 2. Keeping the head
  // would run the chain into the tree, so it becomes 0, and node 2 keeps its bytes but lies on
  // neither.
  EXPECT_EQ(Bytes(), Header(0, 1, 0) + Node(0, 0, 0, "N") + Freed(1));
  EXPECT_EQ(CheckIndexFile(Bytes()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modes, ForgetThenRunTest, ::testing::Bool(), index_test::ModeName);

// Random insertions by the run and forgets, against a set of the keys: after
// every step the file is sound by both checks, lists the set's keys with the
// payload each was inserted with, and both the mirror and the plain descent
// find exactly the set's keys.
TEST_F(ToolsTest, AgreesWithASetOverRandomInsertsAndForgets) {
  constexpr int32_t kPayload = 3;
  // A fixed seed repeats the same steps on each run, so a failing step number can be found again.
  std::mt19937 rng(19940817);
  std::vector<std::string> universe;
  for (int i = 0; i < 40; ++i) {
    // Lengths from 0 to 4 over four letters bring in the empty key, keys that begin other keys,
    // and some repeats. The byte 0x80 has to sort after "Z", as it does in std::string's
    // comparison; signed bytes would put it first.
    std::string k(std::uniform_int_distribution<size_t>(0, 4)(rng), ' ');
    for (char& ch : k) ch = "AB\x80Z"[std::uniform_int_distribution<size_t>(0, 3)(rng)];
    universe.push_back(k);
  }
  auto payloadOf = [](const std::string& k) {
    // What the file holds for a key inserted with itself as payload: "ABZA" is cut to "ABZ", and
    // "B" is filled up with two zero bytes.
    std::string p = k.substr(0, kPayload);
    p.resize(kPayload, '\0');
    return p;
  };

  // Creates the file with payload size 3. The later opens pass 0, and the size in the header
  // stands.
  InsertByRun({}, kPayload);
  std::set<std::string> reference;
  for (int step = 0; step < 400; ++step) {
    const std::string& k = universe[std::uniform_int_distribution<size_t>(0, 39)(rng)];
    bool insert = rng() % 5 < 3;
    SCOPED_TRACE(std::to_string(step) + (insert ? " insert " : " forget ") +
                 index_file::QuoteKey(k));
    if (insert) {
      HatchIndex ix = OpenKept(kFile, 0);
      // InsertKey and the set's insert both report whether the key was new, so repeated inserts
      // are checked too. The two calls change different things, so their order doesn't matter.
      EXPECT_EQ(InsertKey(ix, k, k), reference.insert(k).second);
      CloseIndex(ix);
    } else {
      ForgetResult r = ForgetKey(kFile, k);
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.found, reference.erase(k) == 1);
    }

    std::string bytes = Bytes();
    ASSERT_EQ(CheckIndexFile(bytes), std::vector<std::string>{});
    ASSERT_EQ(index_test::Soundness(bytes, nullptr), "");
    index_file::IndexSurvey s = index_file::SurveyIndex(bytes);
    std::vector<std::string> listed;
    for (int32_t n : s.inOrder) {
      std::string key(index_file::NodeKey(index_file::ImageNode(s.image, n)));
      EXPECT_EQ(index_file::ImagePayload(s.image, n), payloadOf(key)) << index_file::QuoteKey(key);
      listed.push_back(key);
    }
    // The set iterates in the order of std::string's comparison, so this compares the order of the
    // walk as well as the names.
    ASSERT_EQ(listed, std::vector<std::string>(reference.begin(), reference.end()));

    for (bool mirror : {true, false}) {
      index_file::SetMirrorEnabled(mirror);
      HatchIndex ix = OpenKept(kFile, 0);
      for (const std::string& u : universe) {
        // The whole universe is asked for, so names that were forgotten or never inserted must be
        // absent too.
        EXPECT_EQ(FindKey(ix, u) > 0, reference.count(u) == 1)
            << index_file::QuoteKey(u) << (mirror ? " mirror" : " disk");
      }
      CloseIndex(ix);
    }
    // The switch is global and the loop leaves it off. Without this the next step, and tests after
    // this one that don't set it, would use the descent.
    index_file::SetMirrorEnabled(true);
  }
}

}  // namespace
