// Counting every entry of the DOS call table, for figures of the bench
// taken without strace.
#pragma once

#include <utility>

#include "platform/dos.h"

namespace call_count {

inline long calls = 0;    // every entry
inline long commits = 0;  // commit alone, counted in `calls` too

// Installs a counting wrapper in front of one entry of the call table.
template <typename F>
struct Counted;
template <typename R, typename... A>
struct Counted<R (*)(A...)> {
  template <int Id>
  struct Entry {
    static inline R (*next)(A...) = nullptr;
    static R Call(A... args) {
      ++calls;
      return next(std::forward<A>(args)...);
    }
  };
};

#define KBENCH_COUNT(field)                                              \
  do {                                                                   \
    using E = Counted<decltype(dos::calls.field)>::Entry<__LINE__>;      \
    E::next = dos::calls.field;                                          \
    dos::calls.field = &E::Call;                                         \
    ++n;                                                                 \
  } while (0)

inline int (*commitNext)(dos::Handle) = nullptr;
inline int CountedCommit(dos::Handle h) {
  ++commits;
  return commitNext(h);
}

// Wraps every entry of the table as it is now; answers how many entries it
// wrapped, which falls short of the table's when an entry was added since.
inline int CountEveryCall() {
  commitNext = dos::calls.commit;
  int n = 0;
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
  KBENCH_COUNT(hostListKinds);
  KBENCH_COUNT(hostCurrentDir);
  KBENCH_COUNT(fileId);
  KBENCH_COUNT(createNew);
  KBENCH_COUNT(rename);
  KBENCH_COUNT(sameFile);
  KBENCH_COUNT(remove);
  KBENCH_COUNT(hostChangeDir);
  KBENCH_COUNT(isTerminal);
  KBENCH_COUNT(hostReadFile);
  KBENCH_COUNT(hostWriteFile);
  KBENCH_COUNT(hostMakeDirs);
  KBENCH_COUNT(unixSeconds);
  KBENCH_COUNT(map);
  KBENCH_COUNT(unmap);
  KBENCH_COUNT(mapCuts);
  return n;
}

// The entries of the table: every one is a function pointer.
inline constexpr int kEntries = static_cast<int>(sizeof(dos::Calls) / sizeof(void (*)()));


}  // namespace call_count
