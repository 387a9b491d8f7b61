// The check at open against a plain walk of every link, and the searches
// against the plain descent, over generated trees.
#include "index/index_mirror.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "index/hatch_index.h"
#include "index/index_check.h"
#include "index/link_check.h"
#include "index/index_test_util.h"
#include "platform/console.h"
#include "support/run_end.h"

namespace {

using index_test::Header;
using index_test::kFile;
using index_test::Le32;
using testing_support::CatchRunEnd;
using testing_support::RunEnded;

// "K123": a name with a number.
std::string Numbered(const char* prefix, long n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%ld", prefix, n);
  return buf;
}

// A tree in the making: per node (index 0 is node 1) its fields.
struct Draft {
  struct N {
    int32_t parent = 0;
    int32_t less = 0;
    int32_t greater = 0;
    std::string key;
  };
  int32_t payloadSize = 0;
  int32_t root = 0;
  int32_t firstFree = 0;
  std::vector<N> nodes;

  bool junkAfterKeys = false;  // bytes after a key's end are not significant

  std::string Bytes() const {
    std::string s = Header(payloadSize, root, firstFree);
    for (const N& n : nodes) {
      std::string node = index_test::Node(n.parent, n.less, n.greater, n.key,
                                          std::string(static_cast<size_t>(payloadSize), 'p'));
      if (junkAfterKeys) {
        for (size_t i = 14 + n.key.size(); i < 49; ++i) node[i] = '\xFF';
      }
      s += node;
    }
    return s;
  }
};

// Inserts `keys` in the given order as the program does; duplicates are
// skipped.
void Grow(Draft& d, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    int32_t at = d.root;
    int32_t parent = 0;
    bool greater = false;
    bool present = false;
    while (at != 0) {
      const Draft::N& n = d.nodes[static_cast<size_t>(at - 1)];
      if (k == n.key) {
        present = true;
        break;
      }
      parent = at;
      greater = k > n.key;
      at = greater ? n.greater : n.less;
    }
    if (present) continue;
    d.nodes.push_back({parent, 0, 0, k});
    int32_t m = static_cast<int32_t>(d.nodes.size());
    if (parent == 0) {
      d.root = m;
    } else {
      Draft::N& p = d.nodes[static_cast<size_t>(parent - 1)];
      (greater ? p.greater : p.less) = m;
    }
  }
}

// A sound tree of random shape (or a chain either way), nodes that nothing
// reaches, a reusable chain through some of them, then some damage.
Draft Generate(std::mt19937& rng, int32_t size) {
  auto pick = [&rng](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  Draft d;
  d.payloadSize = pick(0, 5) == 0 ? 3 : 0;
  d.junkAfterKeys = pick(0, 1) == 0;
  std::vector<std::string> keys;
  for (int32_t i = 0; i < size; ++i) {
    // Short keys from few letters meet each other often, an empty one
    // now and then; long ones share their first eight bytes.
    std::string k = pick(0, 3) == 0 ? "NODELIST." : "";
    for (int32_t c = pick(0, 19) == 0 ? 0 : pick(1, 3); c > 0; --c) {
      k += static_cast<char>('A' + pick(0, 5));
    }
    keys.push_back(k);
  }
  switch (pick(0, 3)) {
    case 0:
      std::sort(keys.begin(), keys.end());
      break;
    case 1:
      std::sort(keys.rbegin(), keys.rend());
      break;
    default:
      break;
  }
  Grow(d, keys);
  int32_t count = static_cast<int32_t>(d.nodes.size());
  auto anyNode = [&]() { return pick(-1, static_cast<int32_t>(d.nodes.size()) + 1); };

  // Unreached nodes, with stale links; some form the reusable chain.
  int32_t spare = pick(0, 4);
  for (int32_t i = 0; i < spare; ++i) {
    d.nodes.push_back({anyNode(), anyNode(), anyNode(), Numbered("OLD", i)});
  }
  if (spare > 0 && pick(0, 1) == 0) {
    d.firstFree = count + 1;
    for (int32_t i = 1; i <= spare; ++i) {
      d.nodes[static_cast<size_t>(count + i - 1)].parent = i < spare ? count + i + 1 : 0;
    }
  }

  for (int32_t k = pick(0, 3); k > 0 && !d.nodes.empty(); --k) {
    Draft::N& n = d.nodes[static_cast<size_t>(pick(0, static_cast<int32_t>(d.nodes.size()) - 1))];
    Draft::N& other =
        d.nodes[static_cast<size_t>(pick(0, static_cast<int32_t>(d.nodes.size()) - 1))];
    switch (pick(0, 8)) {
      case 0: n.parent = anyNode(); break;
      case 1: n.less = anyNode(); break;
      case 2: n.greater = anyNode(); break;
      case 3: std::swap(n.key, other.key); break;
      case 4: n.key = other.key; break;
      case 5: d.root = anyNode(); break;
      case 6: d.firstFree = anyNode(); break;
      case 7: n.less = n.greater; break;
      default: n.key += "Z"; break;
    }
  }
  return d;
}

// 0 when the index opened, else the run-time error that ended the open.
int OpenEnds(const std::string& bytes) {
  testing_support::WriteFile(kFile, bytes);
  std::string lines;
  console::SetNoteCapture(&lines);
  int code = 0;
  {
    CatchRunEnd catcher;
    try {
      HatchIndex ix = OpenIndex(kFile, 0);
      CloseIndex(ix);
    } catch (const RunEnded& e) {
      code = e.code;
    }
  }
  console::SetNoteCapture(nullptr);
  return code;
}

class MirrorCheckTest : public testing_support::DosTest {
 protected:
  // Without a view the open reads the nodes into memory.
  static void NoViews() {
    dos::calls.map = [](dos::Handle, int64_t, const uint8_t** out) {
      *out = nullptr;
      return 8;  // not enough memory
    };
  }
  // Opens `bytes` (read in as well when `alsoRead`) and expects the open to
  // end as the walk of every link judges the file; true when that found
  // damage. What the inspection tool calls sound is never refused.
  static bool ExpectCheckVerdict(const std::string& bytes, bool alsoRead) {
    bool damaged = !index_test::LinksSound(bytes);
    EXPECT_EQ(index_file::CheckLinksOfFile(bytes).empty(), !damaged);
    if (CheckIndexFile(bytes).empty()) {
      EXPECT_FALSE(damaged) << "sound to the inspection tool";
    }
    EXPECT_EQ(OpenEnds(bytes), damaged ? 100 : 0) << (damaged ? "damaged" : "sound");
    if (alsoRead) {
      NoViews();
      EXPECT_EQ(OpenEnds(bytes), damaged ? 100 : 0) << (damaged ? "damaged" : "sound")
                                                    << ", read in";
      dos::calls.map = dos::NativeCalls().map;
    }
    return damaged;
  }
  testing_support::ScratchDir dir_;
};

// The open refuses a file exactly when a walk of its links finds a loop,
// a cross-link or a link out of range, over small trees of every shape
// and damage and larger ones.
TEST_F(MirrorCheckTest, SameVerdictAsTheCheckOverGeneratedTrees) {
  std::mt19937 rng(20261222);
  int refused = 0;
  int accepted = 0;
  for (int i = 0; i < 1000; ++i) {
    int32_t size = i % 50 == 0 ? 3000 : std::uniform_int_distribution<int32_t>(0, 30)(rng);
    Draft d = Generate(rng, size);
    SCOPED_TRACE(std::to_string(i));
    bool damaged = ExpectCheckVerdict(d.Bytes(), i % 3 == 0);
    (damaged ? refused : accepted) += 1;
  }
  EXPECT_GT(refused, 200);
  EXPECT_GT(accepted, 200);
}

// The same tree under other node numbers, every field that names a node in
// the file moved with it: as when forgotten nodes were reused, so that
// nodes lie before their parents, alone, in deep chains, or everywhere.
Draft Renumbered(const Draft& d, const std::vector<int32_t>& to) {
  auto moved = [&](int32_t n) {
    return n >= 1 && n <= static_cast<int32_t>(to.size()) ? to[static_cast<size_t>(n - 1)] : n;
  };
  Draft r = d;
  r.root = moved(d.root);
  r.firstFree = moved(d.firstFree);
  for (size_t i = 0; i < d.nodes.size(); ++i) {
    Draft::N n = d.nodes[i];
    n.parent = moved(n.parent);
    n.less = moved(n.less);
    n.greater = moved(n.greater);
    r.nodes[static_cast<size_t>(to[i] - 1)] = n;
  }
  return r;
}

// The verdict does not hang on nodes lying after their parents: over
// generated trees, sound and damaged, with their nodes renumbered.
TEST_F(MirrorCheckTest, SameVerdictWhenNodesLieBeforeTheirParents) {
  std::mt19937 rng(20261223);
  using Order = void (*)(std::vector<int32_t>&, std::mt19937&);
  const std::pair<const char*, Order> orders[] = {
      {"a few reused slots",
       [](std::vector<int32_t>& to, std::mt19937& g) {
         for (int k = 0; k < 3 && to.size() > 1; ++k) {
           std::swap(to[g() % to.size()], to[g() % to.size()]);
         }
       }},
      {"every node before its parent",
       [](std::vector<int32_t>& to, std::mt19937&) { std::reverse(to.begin(), to.end()); }},
      {"reused slots in runs",
       [](std::vector<int32_t>& to, std::mt19937& g) {
         size_t from = to.empty() ? 0 : g() % to.size();
         std::reverse(to.begin() + static_cast<std::ptrdiff_t>(from), to.end());
       }},
      {"any order",
       [](std::vector<int32_t>& to, std::mt19937& g) { std::shuffle(to.begin(), to.end(), g); }},
  };
  int refused = 0;
  int accepted = 0;
  for (const auto& [name, order] : orders) {
    for (int i = 0; i < 250; ++i) {
      int32_t size = i % 50 == 0 ? 3000 : std::uniform_int_distribution<int32_t>(0, 30)(rng);
      Draft d = Generate(rng, size);
      std::vector<int32_t> to(d.nodes.size());
      for (size_t j = 0; j < to.size(); ++j) to[j] = static_cast<int32_t>(j) + 1;
      order(to, rng);
      SCOPED_TRACE(std::string(name) + " " + std::to_string(i));
      bool damaged = ExpectCheckVerdict(Renumbered(d, to).Bytes(), i % 3 == 0);
      (damaged ? refused : accepted) += 1;
    }
  }
  EXPECT_GT(refused, 200);
  EXPECT_GT(accepted, 200);
}

// Damage at nodes spread over a large tree of random shape: links that
// make a loop or a cross-link, or lead out of the file, are refused
// wherever they lie; a wrong parent field or a key out of order is not.
TEST_F(MirrorCheckTest, DamageAnywhereInAWideTreeIsFound) {
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 4000; ++i) keys.push_back(Numbered("K", static_cast<long>(rng() % 1000000)));
  Draft sound;
  Grow(sound, keys);
  const std::string start = sound.Bytes();
  ASSERT_EQ(CheckIndexFile(start), std::vector<std::string>{});
  ASSERT_EQ(OpenEnds(start), 0);
  const int32_t count = static_cast<int32_t>(sound.nodes.size());
  // Each kind writes one field of node n: parent at 1, less at 5,
  // greater at 9, the key at 13.
  using Damage = void (*)(std::string&, int32_t node, const Draft&);
  struct Kind {
    const char* name;
    Damage damage;
    bool linkDamage;
  };
  const Kind kinds[] = {
      {"wrong parent field",
       [](std::string& b, int32_t n, const Draft& d) {
         b.replace(12 + static_cast<size_t>(n - 1) * 49 + 1, 4,
                   Le32(d.nodes[static_cast<size_t>(n - 1)].parent + 1));
       },
       false},
      {"link back to the root",
       [](std::string& b, int32_t n, const Draft& d) {
         b.replace(12 + static_cast<size_t>(n - 1) * 49 + 5, 4, Le32(d.root));
       },
       true},
      {"loop to its parent",
       [](std::string& b, int32_t n, const Draft& d) {
         b.replace(12 + static_cast<size_t>(n - 1) * 49 + 9, 4,
                   Le32(d.nodes[static_cast<size_t>(n - 1)].parent));
       },
       true},
      {"link past the end",
       [](std::string& b, int32_t n, const Draft& d) {
         b.replace(12 + static_cast<size_t>(n - 1) * 49 + 5, 4,
                   Le32(static_cast<int32_t>(d.nodes.size()) + 1));
       },
       true},
      {"key below every other",
       [](std::string& b, int32_t n, const Draft&) {
         b.replace(12 + static_cast<size_t>(n - 1) * 49 + 13, 2, std::string("\x01\x01", 2));
       },
       false},
      {"key of its parent",
       [](std::string& b, int32_t n, const Draft& d) {
         int32_t p = d.nodes[static_cast<size_t>(n - 1)].parent;
         if (p == 0) return;
         b.replace(12 + static_cast<size_t>(n - 1) * 49 + 13, 36,
                   b.substr(12 + static_cast<size_t>(p - 1) * 49 + 13, 36));
       },
       false},
  };
  int refused = 0;
  int cases = 0;
  for (int32_t n = 1; n <= count; n += count / 16) {
    for (const auto& [name, damage, linkDamage] : kinds) {
      SCOPED_TRACE(std::string(name) + " at node " + std::to_string(n));
      std::string bytes = start;
      damage(bytes, n, sound);
      bool bad = !index_test::LinksSound(bytes);
      EXPECT_EQ(OpenEnds(bytes), bad ? 100 : 0);
      if (!linkDamage) {
        EXPECT_FALSE(bad);
      }
      refused += bad ? 1 : 0;
      cases += linkDamage ? 1 : 0;
    }
  }
  // A loop to the parent of the root is no loop.
  EXPECT_GE(refused, cases - 1);
}

// Lookups and insertions on a long chain, which makes the search list the
// tree in key order, and on names arriving in ascending order, which makes
// a chain within the run: the same answers and bytes as the descent. Also
// over a chain whose keys are out of order, where a listing would place
// names elsewhere than the descent.
TEST_F(MirrorCheckTest, LongDescentsGiveTheSameBytesAsThePlainDescent) {
  struct Case {
    const char* name;
    std::vector<std::string> old;
    std::vector<std::string> added;
    bool outOfOrder = false;  // the keys of two nodes swapped: no listing
    bool renumbered = false;  // node numbers reversed: the pass cannot list it
  };
  auto names = [](const char* prefix, int from, int to, int step) {
    std::vector<std::string> v;
    for (int i = from; step > 0 ? i < to : i > to; i += step) v.push_back(Numbered(prefix, 100000 + i));
    return v;
  };
  std::mt19937 rng(11);
  std::vector<std::string> shuffled = names("M", 0, 1200, 1);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  std::vector<std::string> mixed = names("M", 0, 600, 2);
  std::vector<std::string> more = names("A", 0, 600, 1);
  mixed.insert(mixed.end(), more.begin(), more.end());
  std::shuffle(mixed.begin(), mixed.end(), rng);
  // Not deep enough to be listed at once; its descents run long.
  std::vector<std::string> tailed = shuffled;
  std::vector<std::string> tail = names("N", 0, 350, 1);
  tailed.insert(tailed.end(), tail.begin(), tail.end());
  const Case cases[] = {
      {"an ascending chain, then names inside it and after it", names("M", 0, 1200, 2), mixed},
      {"a descending chain", names("M", 1200, 0, -1), names("M", 0, 1200, 7)},
      {"a random tree, then ascending names", shuffled, names("Z", 0, 1200, 1)},
      {"a random tree, then descending names", shuffled, names("B", 1200, 0, -1)},
      {"a random tree with an ascending tail", tailed, names("O", 0, 400, 1)},
      {"an ascending chain with two keys swapped", names("M", 0, 1200, 2), mixed, true},
      {"an ascending chain, renumbered", names("M", 0, 1200, 2), mixed, false, true},
      {"an ascending chain with two keys swapped, renumbered", names("M", 0, 1200, 2), mixed, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draft d;
    Grow(d, c.old);
    if (c.outOfOrder) std::swap(d.nodes[100].key, d.nodes[500].key);
    if (c.renumbered) {
      std::vector<int32_t> to(d.nodes.size());
      for (size_t j = 0; j < to.size(); ++j) to[j] = static_cast<int32_t>(to.size() - j);
      d = Renumbered(d, to);
    }
    std::string bytes[3];
    std::vector<int32_t> answers[3];
    // The descent alone; the searches over a view; over nodes read in.
    for (int mode = 0; mode < 3; ++mode) {
      index_file::SetMirrorEnabled(mode != 0);
      if (mode == 2) NoViews();
      testing_support::WriteFile(kFile, d.Bytes());
      HatchIndex ix = OpenIndex(kFile, 0);
      for (const std::string& k : c.added) {
        answers[mode].push_back(FindKey(ix, k));
        answers[mode].push_back(InsertKey(ix, k, "") ? 1 : 0);
      }
      for (const std::string& k : c.old) answers[mode].push_back(FindKey(ix, k));
      KeepIndexChanges(ix);
      CloseIndex(ix);
      bytes[mode] = testing_support::ReadFile(kFile);
    }
    index_file::SetMirrorEnabled(true);
    dos::calls.map = dos::NativeCalls().map;
    for (int mode = 1; mode < 3; ++mode) {
      EXPECT_EQ(answers[0], answers[mode]);
      EXPECT_TRUE(bytes[0] == bytes[mode]);
    }
    if (!c.outOfOrder) {
      EXPECT_EQ(index_test::Soundness(bytes[1], nullptr), "");
    }
  }
}

// Another program cuts the file short while a run has it open: the view
// reads zeros where the file ended instead of faulting, and the run ends
// with the error of a read past the end when a lookup met the cut or
// before it writes, writing nothing.
TEST_F(MirrorCheckTest, AFileCutShortWhileOpenEndsTheRun) {
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back(Numbered("N", 100000 + (i * 7919) % 5000));
  Draft d;
  Grow(d, keys);
  std::string start = d.Bytes();
  for (const char* step : {"find", "insert", "keep"}) {
    SCOPED_TRACE(step);
    testing_support::WriteFile(kFile, start);
    std::string lines;
    console::SetNoteCapture(&lines);
    int code = 0;
    {
      CatchRunEnd catcher;
      try {
        HatchIndex ix = OpenIndex(kFile, 0);
        std::string what = step;
        if (what == "keep") {
          EXPECT_TRUE(InsertKey(ix, "A", ""));
        }
        // The first page is left: what lies there reads as zeros unnoticed.
        ASSERT_EQ(truncate((dir_ / kFile).c_str(), 4096), 0);
        for (const std::string& k : keys) {
          if (what == "find") FindKey(ix, k);
          if (what == "insert") InsertKey(ix, k + "X", "");
        }
        KeepIndexChanges(ix);
        CloseIndex(ix);
      } catch (const RunEnded& e) {
        code = e.code;
      }
    }
    console::SetNoteCapture(nullptr);
    EXPECT_EQ(code, 100);
    EXPECT_NE(lines.find("cut short by another program"), std::string::npos) << lines;
    EXPECT_EQ(testing_support::ReadFile(kFile).size(), 4096u);
  }
}

}  // namespace
