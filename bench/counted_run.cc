// counted_run OUT: one run of the program in the current directory, as
// korridan runs, with every entry of the DOS call table counted. Writes the
// count to the file OUT when the run ends and exits with the run's code.
// The bench's OS calls where strace is missing (or BENCH_CALLS=table).
#include <cstdio>
#include <cstdlib>

#include "app/run.h"
#include "call_count.h"
#include "platform/runtime.h"

namespace {

const char* outPath = nullptr;

void WriteCount() {
  std::FILE* out = std::fopen(outPath, "w");
  if (out == nullptr) {
    std::perror(outPath);
    return;
  }
  std::fprintf(out, "%ld\n", call_count::calls);
  std::fclose(out);
}

// Every end of a run comes here, after its exit steps.
[[noreturn]] void AtEnd(int code, bool) {
  WriteCount();
  std::fflush(nullptr);
  std::_Exit(code & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: counted_run OUT\n");
    return 2;
  }
  outPath = argv[1];
  if (int n = call_count::CountEveryCall(); n != call_count::kEntries) {
    std::fprintf(stderr, "counted_run: %d of the call table's %d entries are counted\n", n,
                 call_count::kEntries);
  }
  rt::SetEndHook(&AtEnd);
  int code = RunAnnouncer();
  WriteCount();
  return code;
}
