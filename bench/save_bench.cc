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
//            how far it came)
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/modules.h"
#include "host/host_config.h"
#include "host/subboards.h"
#include "msgbase/message_base.h"
#include "msgbase/message_text.h"
#include "msgbase/save_message.h"
#include "platform/dos.h"
#include "tools/host_builder.h"
#include "tools/msgbase_builder.h"

namespace {

long g_calls = 0;
long g_commits = 0;

// Installs a counting wrapper in front of one entry of the call table.
template <typename F>
struct Counted;
template <typename R, typename... A>
struct Counted<R (*)(A...)> {
  template <int Id>
  struct Entry {
    static inline R (*next)(A...) = nullptr;
    static R Call(A... args) {
      ++g_calls;
      return next(std::forward<A>(args)...);
    }
  };
};

#define KBENCH_COUNT(field)                                              \
  do {                                                                   \
    using E = Counted<decltype(dos::calls.field)>::Entry<__LINE__>;      \
    E::next = dos::calls.field;                                          \
    dos::calls.field = &E::Call;                                         \
  } while (0)

int (*g_commit)(dos::Handle) = nullptr;
int CountedCommit(dos::Handle h) {
  ++g_commits;
  return g_commit(h);
}

void CountEveryCall() {
  g_commit = dos::calls.commit;
  dos::calls.commit = &CountedCommit;
  KBENCH_COUNT(open);
  KBENCH_COUNT(create);
  KBENCH_COUNT(read);
  KBENCH_COUNT(write);
  KBENCH_COUNT(size);
  KBENCH_COUNT(close);
  KBENCH_COUNT(lock);
  KBENCH_COUNT(commit);
  KBENCH_COUNT(dup);
  KBENCH_COUNT(findFirst);
  KBENCH_COUNT(findNext);
  KBENCH_COUNT(getDate);
  KBENCH_COUNT(getTime);
  KBENCH_COUNT(setDate);
  KBENCH_COUNT(ticks);
  KBENCH_COUNT(version);
  KBENCH_COUNT(getEnv);
  KBENCH_COUNT(currentDrive);
  KBENCH_COUNT(idle);
  KBENCH_COUNT(hostStatus);
  KBENCH_COUNT(hostList);
  KBENCH_COUNT(hostCurrentDir);
  KBENCH_COUNT(fileId);
  KBENCH_COUNT(createNew);
  KBENCH_COUNT(rename);
  KBENCH_COUNT(sameFile);
  KBENCH_COUNT(hostChangeDir);
  KBENCH_COUNT(isTerminal);
  KBENCH_COUNT(hostReadFile);
  KBENCH_COUNT(hostWriteFile);
  KBENCH_COUNT(hostMakeDirs);
  KBENCH_COUNT(unixSeconds);
}

constexpr int kLines = 400;

std::unique_ptr<MessageText> Text(int lines) {
  auto text = std::make_unique<MessageText>();
  ClearText(*text);
  for (int i = 1; i <= lines; ++i) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "\\gy    Desc: \\grBenchmark line %d of an announcement, wrapped at fifty", i);
    AddLine(*text, line);
  }
  return text;
}

// The i-th minute from 1 January 1995, 00:00, in months of 28 days.
MessageHeader Header(long minute) {
  MessageHeader h;
  h.fromName = "KORRIDAN";
  h.toName = "ALL";
  h.subject = "400 File(s) Hatched.";
  long day = minute / (24 * 60);
  h.postedTime = {static_cast<uint8_t>(minute / 60 % 24), static_cast<uint8_t>(minute % 60)};
  h.postedDate = {static_cast<uint8_t>((95 + day / (12 * 28)) % 100),
                  static_cast<uint8_t>(day / 28 % 12 + 1), static_cast<uint8_t>(day % 28 + 1)};
  return h;
}

struct Cost {
  double seconds = 0;
  long calls = 0;
  long commits = 0;
};

void Open(const std::string& name) {
  CloseMessageBase(ActiveBase());
  if (!OpenMessageBase(name, ActiveBase(), kAllBaseFiles)) {
    std::fprintf(stderr, "save_bench: cannot open base %s\n", name.c_str());
    std::exit(1);
  }
}

Cost Save(MessageText& text, long minute) {
  MessageHeader header = Header(minute);
  long calls = g_calls, commits = g_commits;
  auto start = std::chrono::steady_clock::now();
  int32_t record = SaveMessage(ActiveBase(), text, header, 0, false, true);
  Cost c;
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.calls = g_calls - calls;
  c.commits = g_commits - commits;
  if (record == 0) {
    std::fprintf(stderr, "save_bench: a save was refused\n");
    std::exit(1);
  }
  return c;
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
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
  bbs_build::HostBbs host;
  std::vector<std::string> names = empties;
  names.push_back("SAME");
  names.push_back("BIG");
  for (const std::string& name : names) {
    host.subboards.push_back({name, "MSG\\"});
    bbs_build::MessageBaseSpec base{name};
    base.hostDir = "MSG";
    bbs_build::WriteMessageBase(base);
  }
  bbs_build::WriteHost(host);
  StartModules();
  if (!LoadHostConfig({HostFile::Config})) {
    std::fprintf(stderr, "save_bench: cannot load the host it built\n");
    return 1;
  }
  LoadSubboards(DirectoryKind::Subboards);
  CountEveryCall();
  auto text = Text(kLines);

  Open("BIG");
  auto one = Text(1);
  auto fill = std::chrono::steady_clock::now();
  long count = 0;
  while (count < messages && (count % 1000 != 0 || Since(fill) < budget)) Save(*one, count++);
  double fillSeconds = Since(fill);
  ::sync();  // the timed saves should not meet the fill's write-back

  // The empty and the full base take turns, so that both meet the same
  // write-back of the disk.
  Cost empty, big;
  for (int r = 0; r < runs; ++r) {
    Open(empties[static_cast<size_t>(r)]);
    Cost e = Save(*text, 0);
    if (r == 0 || e.seconds < empty.seconds) empty = e;
    Open("BIG");
    Cost b = Save(*text, count + r);
    if (r == 0 || b.seconds < big.seconds) big = b;
  }

  constexpr int kSame = 1000;
  Open("SAME");
  Cost same;
  for (int i = 1; i <= kSame; ++i) same = Save(*text, 0);
  CloseMessageBase(ActiveBase());
  CloseHostConfig();

  std::printf("save_lines=%d\n", kLines);
  std::printf("empty_t=%.6f empty_calls=%ld empty_commits=%ld\n", empty.seconds, empty.calls,
              empty.commits);
  std::printf("same_n=%d same_t=%.6f same_calls=%ld\n", kSame, same.seconds, same.calls);
  std::printf("big_count=%ld big_t=%.6f big_calls=%ld fill_t=%.1f\n", count, big.seconds,
              big.calls, fillSeconds);
  return 0;
}
