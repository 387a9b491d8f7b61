/*
 * Runs WalkInOrder over small trees held in maps and records its callbacks, to pin down the
 * visiting order, the order of the calls and the early stop on damaged links. Node 0 stands for no
 * link. A further test checks how CompareKeys orders byte strings.
 */
#include "util/tree_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "util/keys.h"

namespace {

// node -> {less, greater}
using Links = std::map<int32_t, std::pair<int32_t, int32_t>>;

struct Walked {
  // What WalkInOrder returned: false when the enter callback refused a node.
  bool completed;
  std::vector<int32_t> order;
  std::string calls;  // e<n> l<n> v<n> g<n>, in call order
};

// Refuses a node reached twice, as every caller bounds its walk.
Walked Walk(const Links& links, int32_t root) {
  Walked w{};
  std::map<int32_t, bool> seen;
  auto link = [&](int32_t n, bool greater) {
    auto it = links.find(n);
    // A node without an entry is a leaf, so the tables list only nodes that have links.
    return it == links.end() ? 0 : (greater ? it->second.second : it->second.first);
  };
  w.completed = WalkInOrder(
      root,
      [&](int32_t n, int32_t, TreeLink, int32_t) {
        w.calls += "e" + std::to_string(n) + " ";
        // The exchange marks the node as seen and yields the old mark, so the first entry is
        // accepted and a second one refused.
        return !std::exchange(seen[n], true);
      },
      [&](int32_t n) {
        w.calls += "l" + std::to_string(n) + " ";
        return link(n, false);
      },
      [&](int32_t n) {
        w.calls += "g" + std::to_string(n) + " ";
        return link(n, true);
      },
      [&](int32_t n) {
        w.calls += "v" + std::to_string(n) + " ";
        w.order.push_back(n);
        return true;
      });
  return w;
}

// In the loop case node 1 is visited, its greater link enters 2, and 2's less link leads back to
// 1, which is refused before 2 is visited. That leaves the order {1}.
TEST(WalkInOrder, VisitsInKeyOrderAndEndsOnEveryDamage) {
  struct Case {
    const char* name;
    Links links;
    int32_t root;
    bool completed;
    std::vector<int32_t> order;
  } cases[] = {
      {"empty", {}, 0, true, {}},
      {"balanced", {{2, {1, 3}}}, 2, true, {1, 2, 3}},
      {"chain to the right", {{1, {0, 2}}, {2, {0, 3}}, {3, {0, 4}}}, 1, true, {1, 2, 3, 4}},
      {"loop back to the root", {{1, {0, 2}}, {2, {1, 0}}}, 1, false, {1}},
      {"node linked to itself", {{5, {5, 0}}}, 5, false, {}},
      {"two links to one node", {{2, {1, 1}}}, 2, false, {1, 2}},
  };
  for (const Case& c : cases) {
    Walked w = Walk(c.links, c.root);
    EXPECT_EQ(w.completed, c.completed) << c.name;
    EXPECT_EQ(w.order, c.order) << c.name;
  }
}

// Callers keeping one record buffer rely on this order.
TEST(WalkInOrder, LessFollowsEnterAndGreaterFollowsVisit) {
  // Node 1 is entered between l2 and v2, so a single buffer has to be reloaded at v2; g2 comes
  // straight after and can use it.
  Walked w = Walk({{2, {1, 3}}}, 2);
  EXPECT_EQ(w.calls, "e2 l2 e1 l1 v1 g1 v2 g2 e3 l3 v3 g3 ");
}

// Each node links only to the next greater one, so a walk that recursed along the links would nest
// a million calls deep.
TEST(WalkInOrder, AChainOfAMillionNodesNeedsNoCallStack) {
  constexpr int32_t n = 1'000'000;
  size_t visits = 0;
  bool done = WalkInOrder(
      1, [](int32_t, int32_t, TreeLink, int32_t) { return true; },
      [](int32_t) { return 0; }, [](int32_t k) { return k < n ? k + 1 : 0; },
      [&](int32_t) { return ++visits, true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(visits, static_cast<size_t>(n));
}

TEST(CompareKeys, ByteOrderUnsignedShorterFirst) {
  EXPECT_EQ(CompareKeys("", ""), 0);
  EXPECT_EQ(CompareKeys("", "A"), -1);
  EXPECT_EQ(CompareKeys("AB", "A"), 1);
  EXPECT_EQ(CompareKeys("A\x80", "A\x7F"), 1);  // unsigned bytes
  EXPECT_EQ(CompareKeys("ABC", "ABD"), -1);
  // The explicit lengths keep the bytes after the zero; a comparison that stopped there would call
  // the keys equal.
  EXPECT_EQ(CompareKeys(std::string_view("A\0B", 3), std::string_view("A\0C", 3)), -1);
}

}  // namespace
