// The one in-order walk over a binary tree of numbered nodes (0 = none),
// for every tree the program and its tools read: the host's record trees,
// the member tree of a message base and the hatched-file index.
#pragma once

#include <cstdint>
#include <vector>

enum class TreeLink { kRoot, kLess, kGreater };

// Walks the tree below `root` in key order with a stack of its own, so that
// a tree of any height (a chain, when keys were added in order) cannot run
// the program out of its call stack.
//
// enter(node, parent, link, depth) is called once when a link leads to a
// node (depth 1 is the root) and may refuse it (false), which ends the
// walk: this is where a caller bounds the walk, by refusing a node it has
// reached before or a link out of range, so that a damaged tree ends within
// as many steps as it has nodes. less(node) and greater(node) answer the
// links; visit(node) is called in key order and may end the walk too.
//
// For every node the calls come as enter, less, ..., visit, greater, so a
// caller that keeps one record in a buffer reads it in enter and again in
// visit when another node's record has replaced it.
//
// Answers false when enter or visit ended the walk, true at its end.
template <typename Enter, typename Less, typename Greater, typename Visit>
bool WalkInOrder(int32_t root, Enter&& enter, Less&& less, Greater&& greater, Visit&& visit) {
  struct Frame {
    int32_t node;
    int32_t depth;
  };
  std::vector<Frame> stack;
  auto descend = [&](int32_t n, int32_t parent, TreeLink link, int32_t depth) {
    while (n != 0) {
      if (!enter(n, parent, link, depth)) return false;
      stack.push_back({n, depth});
      parent = n;
      n = less(n);
      link = TreeLink::kLess;
      ++depth;
    }
    return true;
  };
  if (!descend(root, 0, TreeLink::kRoot, 1)) return false;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    if (!visit(f.node)) return false;
    if (!descend(greater(f.node), f.node, TreeLink::kGreater, f.depth + 1)) return false;
  }
  return true;
}
