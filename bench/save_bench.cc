// save_bench DIR MESSAGES SECONDS RUNS: the cost of saving a 400-line
// message, as the announcement posts it, counted in calls of the DOS call
// table (the save alone, without the set-up around it) and timed inside
// the process. Builds a host BBS in DIR with its bases and prints shell
// assignments:
//   empty_*  the save into an empty base (best time of RUNS empty bases)
//            and the number of its commits
//   same_*   the 1,000th save of one minute: the stamp search goes on
//            through the stamps the earlier ones took
//   big_*    a save into a base filled with MESSAGES one-line messages a
//            minute apart (the fill stops after SECONDS; big_count says
//            how far it came; fill_t is the fill with its write-back)
// The fill runs over files in memory (memory_files.h); only the timed
// saves go through the disk.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/host_config.h"
#include "msgbase/message_base.h"
#include "msgbase/message_text.h"
#include "call_count.h"
#include "platform/dos.h"
#include "save_fill.h"

namespace {

constexpr int kLines = 400;

struct Cost {
  double seconds = 0;
  long calls = 0;
  long commits = 0;
};

Cost Save(MessageText& text, long minute) {
  long calls = call_count::calls, commits = call_count::commits;
  auto start = std::chrono::steady_clock::now();
  save_fill::Save(text, minute);
  Cost c;
  c.seconds = save_fill::Since(start);
  c.calls = call_count::calls - calls;
  c.commits = call_count::commits - commits;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: save_bench DIR MESSAGES SECONDS RUNS\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  long messages = std::atol(argv[2]);
  double budget = std::atof(argv[3]);
  int runs = std::atoi(argv[4]) < 1 ? 1 : std::atoi(argv[4]);
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  std::vector<std::string> empties;
  for (int r = 1; r <= runs; ++r) empties.push_back("EMPTY" + std::to_string(r));
  std::vector<std::string> names = empties;
  names.push_back("SAME");
  names.push_back("BIG");
  save_fill::BuildHost(names);

  // In memory: the base it leaves is the one the saves give through the
  // disk (fill_check compares the two), without a commit per save.
  save_fill::Filled filled =
      save_fill::Fill("BIG", messages, budget, save_fill::Through::Memory);
  long count = filled.count;
  ::sync();  // the timed saves should not meet the fill's write-back

  if (int n = call_count::CountEveryCall(); n != call_count::kEntries) {
    std::fprintf(stderr, "save_bench: %d of the call table's %d entries are counted\n", n,
                 call_count::kEntries);
  }
  auto text = save_fill::Text(kLines);

  // The empty and the full base take turns, so that both meet the same
  // write-back of the disk.
  Cost empty, big;
  for (int r = 0; r < runs; ++r) {
    save_fill::Open(empties[static_cast<size_t>(r)]);
    Cost e = Save(*text, 0);
    if (r == 0 || e.seconds < empty.seconds) empty = e;
    save_fill::Open("BIG");
    Cost b = Save(*text, count + r);
    if (r == 0 || b.seconds < big.seconds) big = b;
  }

  constexpr int kSame = 1000;
  save_fill::Open("SAME");
  Cost same;
  for (int i = 1; i <= kSame; ++i) same = Save(*text, 0);
  CloseMessageBase(ActiveBase());
  CloseHostConfig();

  std::printf("save_lines=%d\n", kLines);
  std::printf("empty_t=%.6f empty_calls=%ld empty_commits=%ld\n", empty.seconds, empty.calls,
              empty.commits);
  std::printf("same_n=%d same_t=%.6f same_calls=%ld\n", kSame, same.seconds, same.calls);
  std::printf("big_count=%ld big_t=%.6f big_calls=%ld fill_t=%.1f\n", count, big.seconds,
              big.calls, filled.seconds);
  return 0;
}
