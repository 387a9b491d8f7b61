// index_bench K N [disk]: the index alone. Writes a chain of K keys in
// ascending order to a scratch directory, opens it, looks up N new names
// and inserts them, and prints the time of each phase and the peak
// resident set. "disk" answers by the plain descent instead of the sorted
// lists; keep K small then, each lookup walks the whole chain.
// index_bench FILE N [disk]: the same on a copy of an index file (as
// gen_tree writes one), its old names being ChainKey(1..K).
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
  std::string source = argv[1];
  bool fromFile = source.find_first_not_of("0123456789") != std::string::npos;
  if (fromFile) source = fs::absolute(source).string();
  int32_t k = fromFile ? 0 : std::atoi(argv[1]);
  int32_t n = std::atoi(argv[2]);
  bool disk = argc > 3 && std::string(argv[3]) == "disk";
  index_file::SetMirrorEnabled(!disk);

  std::string tmpl = (fs::temp_directory_path() / "index-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  fs::current_path(tmpl);
  if (fromFile) {
    std::error_code ec;
    fs::copy_file(source, "Korridan.DAT", ec);
    if (ec) return 1;
    k = static_cast<int32_t>((fs::file_size("Korridan.DAT") - 12) / 49);
  } else if (!bench::WriteChainIndex("Korridan.DAT", k)) {
    return 1;
  }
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
  for (int32_t i = 1; i <= n && k > 0; ++i) {
    old += FindKey(ix, bench::ChainKey(static_cast<int32_t>((int64_t{i} * 7919) % k + 1))) > 0;
  }
  double oldFinds = Since(t);
  t = std::chrono::steady_clock::now();
  CloseIndex(ix);
  double close = Since(t);

  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("index_bench: %s, K=%d keys (%.1f MB), N=%d\n", disk ? "disk" : "mirror", k, fileMb,
              n);
  std::printf("  open                %8.3f s\n", open);
  std::printf("  finds of new names  %8.3f s  (found %d)\n", finds, found);
  std::printf("  inserts             %8.3f s  (added %d)\n", inserts, added);
  std::printf("  finds of old names  %8.3f s  (found %d)\n", oldFinds, old);
  std::printf("  close               %8.3f s\n", close);
  std::printf("  peak RSS            %8.1f MB (%.2fx the file)\n",
              static_cast<double>(ru.ru_maxrss) / 1024.0,
              static_cast<double>(ru.ru_maxrss) * 1024.0 / 1e6 / fileMb);
  fs::current_path("/");
  fs::remove_all(tmpl);
  return 0;
}
