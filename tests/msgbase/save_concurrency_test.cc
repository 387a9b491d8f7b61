// Nodes saving into one base at the same time: eight processes of their
// own, fifty messages each, under the host's locks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "msgbase/save_message.h"
#include "support/msgbase_fixture.h"
#include "support/node_processes.h"

namespace {

using testing_support::MakeHeader;

constexpr int kNodes = 8;
constexpr int kEach = 50;

std::string Line(int node, int i) {
  return "node " + std::to_string(node) + " message " + std::to_string(i);
}

class SaveConcurrencyTest : public testing_support::MessageBaseTest {
 protected:
  // One node's share of the work; answers the process's exit code.
  int RunNode(int node, int startGate) {
    char go = 0;
    if (read(startGate, &go, 1) < 0) return 3;
    if (!OpenBase("GENERAL")) return 4;
    int32_t previousStamp = 0;
    for (int i = 0; i < kEach; ++i) {
      MessageHeader h = MakeHeader(i % 5 == 0 ? "john" : "ALL");
      // Every third message answers the node's previous one.
      int32_t replyTo = i % 3 == 2 ? previousStamp : 0;
      MessageHeader stored;
      // A long text, so that saves overlap in time and text spans blocks.
      if (Save({Line(node, i), std::string(300, static_cast<char>('a' + node))}, h, replyTo,
               true, &stored) == 0) {
        return 5;
      }
      previousStamp = stored.stamp;
    }
    CloseMessageBase(ActiveBase());
    return 0;
  }
};

TEST_F(SaveConcurrencyTest, EightNodesFiftyMessagesEach) {
  testing_support::HostBbs host;
  host.config.NodeCount = kNodes;  // region locks between the processes
  host.config.WaitMethod = 0;      // a busy file is waited for on the clock
  testing_support::MessageBaseSpec layout{"GENERAL", true};
  layout.members = {"MARY", "JOHN", "ZOE"};
  UseBases({layout}, host);

  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children = testing_support::StartNodes(kNodes, [&](int node) {
    close(gate[1]);
    return RunNode(node, gate[0]);
  });
  ASSERT_EQ(children.size(), static_cast<size_t>(kNodes));
  close(gate[0]);
  close(gate[1]);  // every node starts now
  for (pid_t pid : children) EXPECT_EQ(testing_support::NodeExitStatus(pid), 0);

  auto base = ReadBase("GENERAL");
  EXPECT_TRUE(base.whole()) << base.Report();
  ASSERT_EQ(base.messages.size(), static_cast<size_t>(kNodes * kEach));
  EXPECT_EQ(base.info.messageCount, kNodes * kEach);
  EXPECT_EQ(base.info.highestNumber, kNodes * kEach);
  // In saving order the numbers run 1..400 without a gap, and each node's
  // messages keep the node's own order.
  std::vector<int> nextOfNode(kNodes, 0);
  std::set<std::string> texts;
  for (size_t k = 0; k < base.messages.size(); ++k) {
    const auto& m = base.messages[k];
    EXPECT_EQ(m.header.number, static_cast<int32_t>(k + 1));
    ASSERT_EQ(m.lines.size(), 2u);
    int node = m.lines[1][0] - 'a';
    ASSERT_TRUE(node >= 0 && node < kNodes) << m.lines[1];
    EXPECT_EQ(m.lines[0], Line(node, nextOfNode[static_cast<size_t>(node)]++));
    texts.insert(m.lines[0]);
  }
  EXPECT_EQ(texts.size(), static_cast<size_t>(kNodes * kEach));
  EXPECT_EQ(base.Member("JOHN")->mail.size(), static_cast<size_t>(kNodes * kEach / 5));
}

}  // namespace
