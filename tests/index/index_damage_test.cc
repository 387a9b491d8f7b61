// Damaged and foreign files, failing transfers, and the sorted search
// against the plain descent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "index/hatch_index.h"
#include "index/index_check.h"
#include "index/link_check.h"
#include "index/index_test_util.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "support/run_end.h"

namespace {

using index_test::Header;
using index_test::IndexTest;
using index_test::kFile;
using index_test::Node;
using index_test::OpenKept;
using testing_support::CatchRunEnd;
using testing_support::RunEnded;

class MirrorTest : public testing_support::DosTest {};

struct Step {
  char op;  // 'O' open only, 'F' find (want = node), 'I' insert (want = 1 added)
  std::string key;
  int32_t want;
};

// Runs the steps on the file; answers the run-time error that ended them,
// 0 when none did. *sysop receives the standard-error lines.
int RunSteps(const std::vector<Step>& steps, std::string* sysop = nullptr) {
  std::string lines;
  console::SetNoteCapture(&lines);
  int code = 0;
  {
    CatchRunEnd catcher;
    try {
      HatchIndex ix = OpenKept(kFile, 0);
      for (const Step& s : steps) {
        SCOPED_TRACE(std::string(1, s.op) + " " + s.key);
        if (s.op == 'F') {
          EXPECT_EQ(FindKey(ix, s.key), s.want);
        } else if (s.op == 'I') {
          EXPECT_EQ(InsertKey(ix, s.key, ""), s.want != 0);
        }
      }
      CloseIndex(ix);
    } catch (const RunEnded& e) {
      EXPECT_TRUE(e.runtimeError);
      code = e.code;
    }
  }
  console::SetNoteCapture(nullptr);
  if (sysop != nullptr) *sysop = lines;
  return code;
}

// A file the run takes as it is: the steps end without a run-time error or
// a line for the sysop, and leave the file as `after` says.
struct ToleratedCase {
  const char* name;
  std::string file;
  std::vector<Step> steps;
  std::string after;
};

class DamageTest : public IndexTest {
 protected:
  void ExpectTolerated(const std::vector<ToleratedCase>& cases) {
    for (const ToleratedCase& c : cases) {
      SCOPED_TRACE(c.name);
      Put(c.file);
      EXPECT_EQ(index_file::CheckLinksOfFile(c.file), "");
      std::string sysop;
      EXPECT_EQ(RunSteps(c.steps, &sysop), 0);
      EXPECT_EQ(sysop, "");
      EXPECT_TRUE(Bytes() == c.after) << testing::PrintToString(Bytes());
    }
  }
};

// The one standard-error line of a refused file: its first fault, and what
// to do.
std::string DamageHint(const std::string& fault) {
  return "korridan: Korridan.DAT is damaged (" + fault +
         ") and was left as it is; `korridan-inspect check` names the damage and "
         "`korridan-inspect repair` rebuilds the index\n";
}

// Damage is found when the file is opened, before anything is looked up,
// and the file is never written: not even a lookup that would pass the
// damage by goes ahead.
TEST_P(DamageTest, DamagedFilesAreRefusedAtOpen) {
  struct Case {
    const char* name;
    std::string file;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"root past the end", Header(0, 5, 0) + Node(0, 0, 0, "M"),
       "link past the end of the file at the header (rootNode = 5, 1 node in the file)"},
      {"root below node 1", Header(0, -1, 0) + Node(0, 0, 0, "M"),
       "link below node 1 at the header (rootNode = -1, 1 node in the file)"},
      {"link past the end", Header(0, 1, 0) + Node(0, 0, 9, "M"),
       "link past the end of the file at node 1 (greater = 9, 1 node in the file)"},
      {"negative link", Header(0, 1, 0) + Node(0, -3, 0, "M"),
       "link below node 1 at node 1 (less = -3, 1 node in the file)"},
      {"link past the end below the root",
       Header(0, 1, 0) + Node(0, 2, 0, "M") + Node(1, 0, 3, "C"),
       "link past the end of the file at node 2 (greater = 3, 2 nodes in the file)"},
      // Cut inside its last node: node 2 is 30 bytes short, node 1 links it.
      {"cut inside the last node",
       Header(0, 1, 0) + Node(0, 2, 0, "M") + Node(1, 0, 0, "C").substr(0, 19),
       "link past the end of the file at node 1 (less = 2, 1 node in the file)"},
      {"loop", Header(0, 1, 0) + Node(0, 0, 2, "M") + Node(1, 0, 1, "T"),
       "node 1 is reached twice from the root (again from node 2)"},
      {"link back to the root", Header(0, 1, 0) + Node(0, 2, 0, "M") + Node(1, 1, 0, "C"),
       "node 1 is reached twice from the root (again from node 2)"},
      {"two links to one node",
       Header(0, 1, 0) + Node(0, 2, 3, "M") + Node(1, 0, 0, "C") + Node(1, 2, 0, "T"),
       "node 2 is reached twice from the root (again from node 3)"},
      {"both links of a node to one child", Header(0, 1, 0) + Node(0, 2, 2, "M") + Node(1, 0, 0, "C"),
       "node 2 is reached twice from the root (again from node 1)"},
      {"free chain head past the end", Header(0, 1, 7) + Node(0, 0, 0, "M"),
       "link past the end of the file at the header (firstFreeNode = 7, 1 node in the file)"},
      {"free chain leads past the end", Header(0, 1, 2) + Node(0, 0, 0, "M") + Node(9, 0, 0, "X"),
       "free chain: link past the end of the file at node 2 (parent = 9, 2 nodes in the file)"},
      {"free chain head is the root", Header(0, 1, 1) + Node(0, 0, 0, "M"),
       "free chain meets node 1 again, in the tree or on the chain (from the header)"},
      {"free chain head in the tree", Header(0, 1, 2) + Node(0, 2, 0, "M") + Node(1, 0, 0, "C"),
       "free chain meets node 2 again, in the tree or on the chain (from the header)"},
      {"free chain loop",
       Header(0, 1, 2) + Node(0, 0, 0, "M") + Node(3, 0, 0, "") + Node(2, 0, 0, ""),
       "free chain meets node 2 again, in the tree or on the chain (from node 3)"},
      {"header cut short", std::string(5, '\0'), "file shorter than its 12-byte header (5 bytes)"},
      {"negative payload size", Header(-10, 0, 0), "negative payload size (-10)"},
      // One insertion would write two gigabytes of payload.
      {"payload size out of range", Header(0x7FFFFFFF, 0, 0),
       "payload size 2147483647 is above 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.file);
    EXPECT_EQ(index_file::CheckLinksOfFile(c.file), c.fault);
    std::string sysop;
    // Z passes by most of the damage: a descent alone would not notice it.
    EXPECT_EQ(RunSteps({{'F', "Z", 0}, {'I', "Z", 1}}, &sysop), 100);
    EXPECT_EQ(sysop, DamageHint(c.fault));
    EXPECT_TRUE(Bytes() == c.file);
  }
}

// What a descent and an insertion do not need is not damage to the run:
// parent fields, key order, duplicate keys, stale links that count a node
// twice. Lookups and insertions descend the less and greater links, and
// the file receives the bytes of those insertions.
TEST_P(DamageTest, WhatADescentDoesNotNeedIsNotDamage) {
  ExpectTolerated({
      {"parent fields 0",
       Header(0, 1, 0) + Node(0, 2, 3, "M") + Node(0, 0, 0, "C") + Node(0, 0, 0, "T"),
       {{'F', "T", 3}, {'I', "P", 1}},
       Header(0, 1, 0) + Node(0, 2, 3, "M") + Node(0, 0, 0, "C") + Node(0, 4, 0, "T") +
           Node(3, 0, 0, "P")},
      {"parent field wrong, root with a parent",
       Header(0, 1, 0) + Node(3, 2, 0, "M") + Node(7, 0, 0, "C"),
       {{'F', "C", 2}, {'I', "D", 1}},
       Header(0, 1, 0) + Node(3, 2, 0, "M") + Node(7, 0, 3, "C") + Node(2, 0, 0, "D")},
      // A is out of order below M's greater side: it is not found, and
      // goes in again where the descent ends.
      {"keys out of order", Header(0, 1, 0) + Node(0, 0, 2, "M") + Node(1, 0, 0, "A"),
       {{'F', "A", 0}, {'I', "A", 1}, {'F', "A", 3}, {'F', "Z", 0}},
       Header(0, 1, 0) + Node(0, 3, 2, "M") + Node(1, 0, 0, "A") + Node(1, 0, 0, "A")},
      {"duplicate key", Header(0, 1, 0) + Node(0, 0, 2, "M") + Node(1, 0, 0, "M"),
       {{'F', "M", 1}, {'I', "M", 0}, {'I', "N", 1}},
       Header(0, 1, 0) + Node(0, 0, 2, "M") + Node(1, 0, 3, "M") + Node(2, 0, 0, "N")},
      {"link past the end on a node nothing reaches",
       Header(0, 1, 0) + Node(0, 0, 0, "M") + Node(0, -4, 3, "X"),
       {{'I', "A", 1}},
       Header(0, 1, 0) + Node(0, 3, 0, "M") + Node(0, -4, 3, "X") + Node(1, 0, 0, "A")},
      {"stale links of a reusable node",
       Header(0, 1, 3) + Node(0, 2, 0, "M") + Node(1, 0, 0, "C") + Node(0, 2, 1, "OLD"),
       {{'I', "D", 1}},
       Header(0, 1, 0) + Node(0, 2, 0, "M") + Node(1, 0, 3, "C") + Node(2, 0, 0, "D")},
  });
}

// Nodes that neither the tree nor the reusable chain reaches (an insertion
// or a forget cut short, a remainder) are not damage, whatever they hold.
TEST_P(DamageTest, NodesNothingReachesAreNotDamage) {
  ExpectTolerated({
      {"unreached node with stale links",
       Header(0, 1, 0) + Node(0, 0, 0, "M") + Node(1, 1, 1, "X"),
       {{'F', "X", 0}, {'I', "A", 1}},
       Header(0, 1, 0) + Node(0, 3, 0, "M") + Node(1, 1, 1, "X") + Node(1, 0, 0, "A")},
      {"unreached partial node at the end",
       Header(0, 1, 0) + Node(0, 0, 0, "M") + Node(1, 0, 0, "X").substr(0, 20),
       {{'I', "A", 1}},
       Header(0, 1, 0) + Node(0, 2, 0, "M") + Node(1, 0, 0, "A")},
  });
}

// The run refuses exactly what a walk of every link calls damaged, and
// never what the inspection tool calls sound, over random damage to a file
// with payloads and a reusable chain.
TEST_P(DamageTest, RefusesExactlyWhatTheCheckCallsDamaged) {
  std::string sound;
  {
    HatchIndex ix = OpenKept(kFile, 3);
    for (const char* k : {"M", "D", "T", "A", "H", "P", "Z", "F"}) InsertKey(ix, k, k);
    CloseIndex(ix);
    sound = Bytes() + Node(0, 0, 0, "", "fff");
    sound.replace(8, 4, index_test::Le32(9));
    ASSERT_EQ(CheckIndexFile(sound), std::vector<std::string>{});
  }
  std::mt19937 rng(20261222);
  int refused = 0;
  for (int i = 0; i < 400; ++i) {
    std::string file = sound;
    // One to three bytes of the header or the link and key fields.
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
      size_t at = rng() % file.size();
      file[at] = static_cast<char>(rng() % 4 == 0 ? 0 : rng() % 12);
    }
    SCOPED_TRACE(i);
    Put(file);
    bool damaged = !index_test::LinksSound(file);
    if (CheckIndexFile(file).empty()) {
      EXPECT_FALSE(damaged);
    }
    std::string sysop;
    int ended = RunSteps({{'O', "", 0}}, &sysop);
    EXPECT_EQ(ended, damaged ? 100 : 0);
    EXPECT_TRUE(Bytes() == file);
    refused += damaged ? 1 : 0;
  }
  EXPECT_GT(refused, 20);
  EXPECT_LT(refused, 360);
}

TEST_P(DamageTest, OpenFailuresEndTheRunWithTheDosCode) {
  Put(Header(0, 0, 0));
  ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
  struct Case {
    const char* name;
    std::string path;
    int code;
  };
  for (const Case& c : {Case{"read-only file", kFile, 5},
                        Case{"missing directory", "NODIR\\" + kFile, 3}}) {
    SCOPED_TRACE(c.name);
    CatchRunEnd catcher;
    try {
      OpenIndex(c.path, 0);
      ADD_FAILURE() << "opened";
    } catch (const RunEnded& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_TRUE(e.runtimeError);
    }
  }
}

// Countdown fault injection on the index's writes and reads.
int faultCountdown = 0;
int faultCode = 0;  // 0: the transfer moves nothing and reports success
int FailingWrite(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  if (--faultCountdown == 0) {
    *done = 0;
    return faultCode;
  }
  return dos::NativeCalls().write(h, pos, buf, count, done);
}
int FailingRead(dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  if (--faultCountdown == 0) {
    *done = 0;
    return faultCode;
  }
  return dos::NativeCalls().read(h, pos, buf, count, done);
}

// Whichever write of an insertion fails, the file left behind is sound:
// no link to a node that was not written, the reusable chain intact, the
// old keys all there.
TEST_P(DamageTest, InterruptedInsertionLeavesASoundFile) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"empty tree", Header(0, 0, 0), {}},
      {"appending", Header(0, 1, 0) + Node(0, 0, 0, "M"), {"M"}},
      {"reusing", Header(0, 1, 2) + Node(0, 0, 0, "M") + Node(3, 0, 0, "F2") + Node(0, 0, 0, "F3"),
       {"M"}},
      {"with payload", Header(4, 1, 0) + Node(0, 0, 0, "M", "PPPP"), {"M"}},
  };
  for (const Case& c : cases) {
    for (int code : {0, 5}) {
      for (int failAt = 1; failAt <= 3; ++failAt) {
        SCOPED_TRACE(std::string(c.name) + " code " + std::to_string(code) + " write " +
                     std::to_string(failAt));
        Put(c.file);
        int ended = 0;
        {
          CatchRunEnd catcher;
          try {
            HatchIndex ix = OpenKept(kFile, 0);
            faultCountdown = failAt;
            faultCode = code;
            dos::calls.write = FailingWrite;
            InsertKey(ix, "A", "abcd");
            dos::calls.write = dos::NativeCalls().write;
            CloseIndex(ix);
          } catch (const RunEnded& e) {
            ended = e.code;
          }
          dos::calls.write = dos::NativeCalls().write;
        }
        // An insertion writes two or three times; past those it completes.
        bool completed = ended == 0;
        if (!completed) {
          EXPECT_EQ(ended, code == 0 ? 101 : code);
        }
        std::vector<std::string> keys;
        EXPECT_EQ(index_test::Soundness(Bytes(), &keys), "");
        std::vector<std::string> withNew = c.keys;
        withNew.insert(withNew.begin(), "A");
        if (completed) {
          EXPECT_EQ(keys, withNew);
        } else {
          EXPECT_TRUE(keys == c.keys || keys == withNew);
        }
      }
    }
  }
}

TEST_P(DamageTest, ReadErrorsEndTheRun) {
  Put(Header(0, 1, 0) + Node(0, 0, 0, "M"));
  struct Case {
    int failAt;  // the read that fails, counted from the open
    int code;
    int want;
  };
  // The open reads the header, then every node in one transfer, when the
  // platform gives no view of the file.
  dos::calls.map = [](dos::Handle, int64_t, const uint8_t** out) {
    *out = nullptr;
    return 8;  // not enough memory
  };
  for (const Case& c : {Case{1, 0, 100}, Case{1, 5, 5}, Case{2, 0, 100}, Case{2, 31, 31}}) {
    SCOPED_TRACE(std::to_string(c.failAt) + "/" + std::to_string(c.code));
    faultCountdown = c.failAt;
    faultCode = c.code;
    dos::calls.read = FailingRead;
    EXPECT_EQ(RunSteps({{'F', "Z", 0}}), c.want);
    dos::calls.read = dos::NativeCalls().read;
  }
}

// A random mix of lookups and insertions, with reopening in between, gives
// the same answers and the same bytes from the sorted search as from the
// plain descent, on a file with payloads and a reusable chain.
TEST_F(MirrorTest, SameBytesAsThePlainDescent) {
  testing_support::ScratchDir dir;
  std::mt19937 rng(20240611);
  auto randomKey = [&rng]() {
    static const char kAlphabet[] = "ABC\x80Z";
    std::string k(std::uniform_int_distribution<size_t>(0, 40)(rng) % 6 == 0
                      ? std::uniform_int_distribution<size_t>(30, 40)(rng)
                      : std::uniform_int_distribution<size_t>(0, 5)(rng),
                  ' ');
    for (char& ch : k) ch = kAlphabet[std::uniform_int_distribution<size_t>(0, 4)(rng)];
    return k;
  };

  // The starting file: a tree built on disk, then four reusable nodes.
  std::string start;
  {
    index_file::SetMirrorEnabled(false);
    HatchIndex ix = OpenKept(kFile, 6);
    for (int i = 0; i < 150; ++i) InsertKey(ix, randomKey(), "\x03" "abc");
    CloseIndex(ix);
    start = testing_support::ReadFile(dir / kFile);
    std::string payload(6, 'q');
    int32_t count = static_cast<int32_t>((start.size() - 12) / 55);
    for (int32_t i = 1; i <= 4; ++i) {
      start += Node(i < 4 ? count + i + 1 : 0, 5, 5, "FREE", payload);
    }
    start.replace(8, 4, index_test::Le32(count + 1));
    ASSERT_EQ(index_test::Soundness(start, nullptr), "");
  }

  struct Op {
    bool insert;
    bool reopen;
    std::string key;
  };
  std::vector<Op> ops;
  for (int i = 0; i < 600; ++i) {
    ops.push_back({rng() % 2 == 0, rng() % 50 == 0, randomKey()});
  }

  std::vector<int32_t> answers[2];
  std::string bytes[2];
  for (int mode = 0; mode < 2; ++mode) {
    index_file::SetMirrorEnabled(mode == 1);
    testing_support::WriteFile(dir / kFile, start);
    HatchIndex ix = OpenKept(kFile, 0);
    for (const Op& op : ops) {
      if (op.reopen) {
        CloseIndex(ix);
        ix = OpenKept(kFile, 0);
      }
      answers[mode].push_back(op.insert ? (InsertKey(ix, op.key, op.key) ? 1 : 0)
                                        : FindKey(ix, op.key));
    }
    CloseIndex(ix);
    bytes[mode] = testing_support::ReadFile(dir / kFile);
  }
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_TRUE(bytes[0] == bytes[1]);
  EXPECT_EQ(index_test::Soundness(bytes[1], nullptr), "");
  EXPECT_GT(bytes[1].size(), start.size());
}

INSTANTIATE_TEST_SUITE_P(Modes, DamageTest, ::testing::Bool(), index_test::ModeName);

}  // namespace
