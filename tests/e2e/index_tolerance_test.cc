// What a run does with an index whose links a descent can follow but
// whose parent fields or key order the inspection tool calls damaged: it
// runs normally and writes the bytes of a plain insertion. An index whose
// links would make a descent loop or reuse a node the tree holds still
// stops the run with run-time error 100, written into by nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "index/index_test_util.h"
#include "support/announce_tree.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support;

using index_test::Le32;
using index_test::Node;

std::string Header(int32_t root, int32_t firstFree) { return index_test::Header(0, root, firstFree); }

// Node n's less (offset 5) or greater (offset 9) link set to `to`.
enum Field { kLess = 5, kGreater = 9 };
std::string Linked(std::string index, int32_t n, Field field, int32_t to) {
  index.replace(12 + static_cast<size_t>(n - 1) * 49 + field, 4, Le32(to));
  return index;
}

std::string ChainKey(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "A%07d.ZIP", i);
  return buf;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A run without a SUB line over `index`, with one TIC a file for each of
// `files`, taken in that order.
class IndexScene {
 public:
  IndexScene(const std::string& index, const std::vector<std::string>& files) {
    WriteFile(dir_ / "KORRIDAN.CFG", "TIC tic\\\r\nOUTBOUND out\\\r\n");
    for (size_t i = 0; i < files.size(); ++i) {
      WriteFile(dir_ / ("tic/" + std::to_string(i + 1) + ".TIC"), TicText("AREA", files[i], "file"));
      WriteFile(dir_ / ("out/" + files[i]), "x");
    }
    WriteFile(dir_ / "Korridan.DAT", index);
  }
  RunResult Run() { return RunProgram(KORRIDAN_BIN, dir_.path()); }
  RunResult Inspect(const std::vector<std::string>& args) {
    return RunProgramWithArgs(INSPECT_BIN, args, dir_.path(), {"SLBBS"});
  }
  std::string Index() { return ReadFile(dir_ / "Korridan.DAT"); }

  ScratchDir dir_;
};

// A chain of 400 names along the greater links, far deeper than a tree of
// random shape, with the names of nodes 100 and 300 swapped.
std::string OutOfOrderChain() {
  std::string index = Header(1, 0);
  for (int i = 1; i <= 400; ++i) {
    int key = i == 100 ? 300 : i == 300 ? 100 : i;
    index += Node(i - 1, 0, i < 400 ? i + 1 : 0, ChainKey(key));
  }
  return index;
}

// What a forget of M.ZIP cut short leaves: M's node took the name of its
// successor P.ZIP and P's parent T.ZIP links past P to R.ZIP, but P's node
// is not yet on the reusable chain. P's node still links R, and R's
// parent field still names P's node.
const std::string kForgetCutShort =
    Header(1, 0) + Node(0, 2, 3, "P.ZIP") + Node(1, 0, 0, "D.ZIP") + Node(1, 5, 0, "T.ZIP") +
    Node(3, 0, 5, "P.ZIP") + Node(4, 0, 0, "R.ZIP");

TEST(IndexToleranceEndToEnd, ParentFieldsAndKeyOrderDoNotStopTheRun) {
  struct Case {
    const char* name;
    std::string index;
    std::vector<std::string> files;
    std::vector<std::string> hatched;  // of `files`, those found in the index
    std::string after;
  };
  const std::string zeros =
      Header(1, 0) + Node(0, 2, 3, "M.ZIP") + Node(0, 0, 0, "C.ZIP") + Node(0, 0, 0, "T.ZIP");
  // A.ZIP stands below M.ZIP's greater side, where no descent looks for it.
  const std::string disordered = Header(1, 0) + Node(0, 0, 2, "M.ZIP") + Node(1, 0, 0, "A.ZIP");
  const std::string chain = OutOfOrderChain();
  const Case cases[] = {
      {"parent fields 0", zeros, {"C.ZIP", "P.ZIP"}, {"C.ZIP"},
       Linked(zeros, 3, kLess, 4) + Node(3, 0, 0, "P.ZIP")},
      // Announced again, which is allowed; the name goes in where the
      // descent ends.
      {"keys out of order", disordered, {"A.ZIP", "M.ZIP"}, {"M.ZIP"},
       Linked(disordered, 1, kLess, 3) + Node(1, 0, 0, "A.ZIP")},
      // The name at node 100 is found; the one its swap put at node 300
      // is not, and hangs below node 100 as the descent says. Z.ZIP's
      // descent runs the length of the chain, longer than a listing in
      // key order would cost, and the listing is not used.
      {"out-of-order chain deeper than the listing threshold", chain,
       {ChainKey(100), ChainKey(300), ChainKey(399), "Z.ZIP"}, {ChainKey(300), ChainKey(399)},
       Linked(Linked(chain, 100, kLess, 401), 400, kGreater, 402) + Node(100, 0, 0, ChainKey(100)) +
           Node(400, 0, 0, "Z.ZIP")},
      {"a forget cut short", kForgetCutShort, {"D.ZIP", "P.ZIP", "Q.ZIP", "R.ZIP"},
       {"D.ZIP", "P.ZIP", "R.ZIP"}, Linked(kForgetCutShort, 5, kLess, 6) + Node(5, 0, 0, "Q.ZIP")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexScene scene(c.index, c.files);
    RunResult run = scene.Run();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(Has(run.output, "damaged")) << run.output;
    for (const std::string& f : c.files) {
      bool hatched = std::find(c.hatched.begin(), c.hatched.end(), f) != c.hatched.end();
      EXPECT_EQ(Has(run.output, f + "  -- Allready hatched!\n"), hatched) << f;
      EXPECT_EQ(Has(run.output, "    File: " + f + "\n"), !hatched) << f;
    }
    EXPECT_TRUE(scene.Index() == c.after) << testing::PrintToString(scene.Index().substr(c.index.size()));
    // The second run finds every name.
    RunResult again = scene.Run();
    EXPECT_EQ(again.exitCode, 0) << again.output;
    for (const std::string& f : c.files) {
      EXPECT_TRUE(Has(again.output, f + "  -- Allready hatched!\n")) << f << "\n" << again.output;
    }
    EXPECT_TRUE(scene.Index() == c.after);
  }
}

// The inspection tool still names what its check finds, and its forget,
// which relies on the parent fields, refuses such a file until a repair.
TEST(IndexToleranceEndToEnd, TheInspectionToolStillNamesTheFaults) {
  IndexScene scene(kForgetCutShort, {});
  RunResult check = scene.Inspect({"check"});
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_TRUE(Has(check.output, "parent link disagrees at node 5")) << check.output;
  RunResult forget = scene.Inspect({"forget", "R.ZIP"});
  EXPECT_NE(forget.exitCode, 0) << forget.output;
  EXPECT_TRUE(scene.Index() == kForgetCutShort);
}

TEST(IndexToleranceEndToEnd, LinksThatMisleadADescentStopTheRun) {
  struct Case {
    const char* name;
    std::string index;
    std::string fault;
  };
  const Case cases[] = {
      {"a loop", Header(1, 0) + Node(0, 0, 2, "M.ZIP") + Node(1, 0, 3, "T.ZIP") + Node(2, 0, 2, "X.ZIP"),
       "node 2 is reached twice from the root (again from node 3)"},
      {"a node in the tree and on the reusable chain",
       Header(1, 2) + Node(0, 2, 0, "M.ZIP") + Node(1, 0, 0, "C.ZIP"),
       "free chain meets node 2 again, in the tree or on the chain (from the header)"},
      {"a link out of range", Header(1, 0) + Node(0, 0, 2, "M.ZIP") + Node(1, 7, 0, "T.ZIP"),
       "link past the end of the file at node 2 (less = 7, 2 nodes in the file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexScene scene(c.index, {"N.ZIP"});
    RunResult run = scene.Run();
    EXPECT_EQ(run.exitCode, 100) << run.output;
    EXPECT_TRUE(Has(run.output, "korridan: Korridan.DAT is damaged (" + c.fault + ")")) << run.output;
    EXPECT_FALSE(Has(run.output, "N.ZIP")) << run.output;
    EXPECT_TRUE(scene.Index() == c.index);
  }
}

}  // namespace
