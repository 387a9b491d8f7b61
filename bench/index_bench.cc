// index_bench K N [disk]: the index alone. Writes a chain of K keys in
// ascending order to a scratch directory, opens it, looks up N new names
// and inserts them, and prints the time of each phase and the peak
// resident set. "disk" searches on disk node by node instead of in the
// mirror; keep K small then, each lookup walks the whole chain.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench_index_file.h"
#include "index/hatch_index.h"
#include "index/index_mirror.h"

namespace fs = std::filesystem;

namespace {

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::string NewName(int32_t i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "F%07d.ZIP", i);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: index_bench K N [disk]\n");
    return 2;
  }
  int32_t k = std::atoi(argv[1]);
  int32_t n = std::atoi(argv[2]);
  bool disk = argc > 3 && std::string(argv[3]) == "disk";
  index_file::SetMirrorEnabled(!disk);

  std::string tmpl = (fs::temp_directory_path() / "index-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  fs::current_path(tmpl);
  if (!bench::WriteChainIndex("Korridan.DAT", k)) return 1;
  double fileMb = static_cast<double>(fs::file_size("Korridan.DAT")) / 1e6;

  auto t = std::chrono::steady_clock::now();
  HatchIndex ix = OpenIndex("Korridan.DAT", 0);
  KeepIndexChanges(ix);  // every insertion written, as a run that reached a subboard
  double open = Since(t);

  t = std::chrono::steady_clock::now();
  int32_t found = 0;
  for (int32_t i = 1; i <= n; ++i) found += FindKey(ix, NewName(i)) > 0 ? 1 : 0;
  double finds = Since(t);

  t = std::chrono::steady_clock::now();
  int32_t added = 0;
  for (int32_t i = 1; i <= n; ++i) added += InsertKey(ix, NewName(i), "") ? 1 : 0;
  double inserts = Since(t);

  t = std::chrono::steady_clock::now();
  int32_t old = 0;
  for (int32_t i = 1; i <= n; ++i) old += FindKey(ix, bench::ChainKey((i * 7919) % k + 1)) > 0;
  double oldFinds = Since(t);
  CloseIndex(ix);

  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("index_bench: %s, K=%d keys (%.1f MB), N=%d\n", disk ? "disk" : "mirror", k, fileMb,
              n);
  std::printf("  open                %8.3f s\n", open);
  std::printf("  finds of new names  %8.3f s  (found %d)\n", finds, found);
  std::printf("  inserts             %8.3f s  (added %d)\n", inserts, added);
  std::printf("  finds of old names  %8.3f s  (found %d)\n", oldFinds, old);
  std::printf("  peak RSS            %8.1f MB (%.2fx the file)\n",
              static_cast<double>(ru.ru_maxrss) / 1024.0,
              static_cast<double>(ru.ru_maxrss) * 1024.0 / 1e6 / fileMb);
  fs::current_path("/");
  fs::remove_all(tmpl);
  return 0;
}
