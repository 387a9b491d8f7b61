// Writes index files for the benchmark. Keys are "A0000001.ZIP" upward, so
// they sort before names beginning with a later letter. WriteChainIndex
// inserts them in ascending order: a chain along the greater links, node i
// below node i - 1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline std::string ChainKey(int32_t i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "A%07d.ZIP", i);
  return buf;
}

inline void PutLe32(std::vector<uint8_t>& out, size_t at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int b = 0; b < 4; ++b) out[at + static_cast<size_t>(b)] = static_cast<uint8_t>(u >> (8 * b));
}

// One node of a written index: its links and the number of its key.
struct BenchNode {
  int32_t parent = 0;
  int32_t less = 0;
  int32_t greater = 0;
  int32_t key = 0;  // ChainKey(key)
};

// Writes the header (root node `root`, by default 1 when there is a node)
// and nodes 1..k as `nodeOf(n)` describes them. False when the file cannot
// be written.
template <typename NodeOf>
bool WriteIndexNodes(const std::string& path, int32_t k, NodeOf nodeOf, int32_t root = -1) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::vector<uint8_t> header(12, 0);
  PutLe32(header, 4, root >= 0 ? root : k > 0 ? 1 : 0);
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  std::vector<uint8_t> node(49);
  for (int32_t n = 1; ok && n <= k; ++n) {
    BenchNode b = nodeOf(n);
    std::fill(node.begin(), node.end(), uint8_t{0});
    PutLe32(node, 1, b.parent);
    PutLe32(node, 5, b.less);
    PutLe32(node, 9, b.greater);
    std::string key = ChainKey(b.key);
    node[13] = static_cast<uint8_t>(key.size());
    std::copy(key.begin(), key.end(), node.begin() + 14);
    ok = std::fwrite(node.data(), 1, node.size(), f) == node.size();
  }
  return std::fclose(f) == 0 && ok;
}

// False when the file cannot be written.
inline bool WriteChainIndex(const std::string& path, int32_t k) {
  return WriteIndexNodes(path, k, [k](int32_t i) {
    return BenchNode{i - 1, 0, i < k ? i + 1 : 0, i};
  });
}

// Writes an index file of the K keys ChainKey(1..K) inserted in an order
// shuffled with `seed`, into an unbalanced tree as the program builds it:
// node n is the n-th key inserted. The keys are all of one length, so their
// byte order is the order of their numbers.
inline bool WriteRandomIndex(const std::string& path, int32_t k, uint32_t seed) {
  std::vector<int32_t> order(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i) order[static_cast<size_t>(i)] = i + 1;
  std::mt19937 gen(seed);
  std::shuffle(order.begin(), order.end(), gen);
  // Per node (1-based): parent, less, greater.
  std::vector<int32_t> parent(static_cast<size_t>(k) + 1, 0), less(parent), greater(parent);
  for (int32_t n = 2; n <= k; ++n) {
    int32_t key = order[static_cast<size_t>(n - 1)];
    int32_t at = 1;
    for (;;) {
      std::vector<int32_t>& side = key < order[static_cast<size_t>(at - 1)] ? less : greater;
      int32_t next = side[static_cast<size_t>(at)];
      if (next == 0) {
        side[static_cast<size_t>(at)] = n;
        parent[static_cast<size_t>(n)] = at;
        break;
      }
      at = next;
    }
  }
  return WriteIndexNodes(path, k, [&](int32_t n) {
    size_t at = static_cast<size_t>(n);
    return BenchNode{parent[at], less[at], greater[at], order[at - 1]};
  });
}

// Writes a balanced tree of the K keys ChainKey(1..K) whose node numbers
// are a permutation shuffled with `seed`: a tree that a repair or another
// program may leave, in which no node lies near its parent.
inline bool WriteBalancedIndex(const std::string& path, int32_t k, uint32_t seed) {
  // nodeOfKey[i]: the node number of key i + 1.
  std::vector<int32_t> nodeOfKey(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i) nodeOfKey[static_cast<size_t>(i)] = i + 1;
  std::mt19937 gen(seed);
  std::shuffle(nodeOfKey.begin(), nodeOfKey.end(), gen);
  // Per node: parent, less, greater, key.
  std::vector<BenchNode> nodes(static_cast<size_t>(k) + 1);
  struct Span {
    int32_t lo, hi, parent;  // keys lo..hi - 1 (0-based), below `parent`
    bool greater;
  };
  std::vector<Span> todo{{0, k, 0, false}};
  int32_t root = 0;
  while (!todo.empty()) {
    Span sp = todo.back();
    todo.pop_back();
    if (sp.lo >= sp.hi) continue;
    int32_t mid = sp.lo + (sp.hi - sp.lo) / 2;
    int32_t n = nodeOfKey[static_cast<size_t>(mid)];
    nodes[static_cast<size_t>(n)].parent = sp.parent;
    nodes[static_cast<size_t>(n)].key = mid + 1;
    if (sp.parent == 0) {
      root = n;
    } else {
      BenchNode& p = nodes[static_cast<size_t>(sp.parent)];
      (sp.greater ? p.greater : p.less) = n;
    }
    todo.push_back({sp.lo, mid, n, false});
    todo.push_back({mid + 1, sp.hi, n, true});
  }
  return WriteIndexNodes(
      path, k, [&](int32_t n) { return nodes[static_cast<size_t>(n)]; }, root);
}

}  // namespace bench
