// gen_tree N M K DIR: a run directory for the benchmark.
//   DIR/KORRIDAN.CFG         TIC, OUTBOUND, FROM and EXTRA lines
//   DIR/tic/Dnn/F0000001.TIC N TIC files over M subdirectories
//   DIR/out/F0000001.ZIP     the N announced files
//   DIR/Korridan.DAT         K older names, inserted in ascending order
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_index_file.h"

namespace fs = std::filesystem;

namespace {

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string Name(long i, const char* ext) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "F%07ld.%s", i, ext);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: gen_tree N M K DIR\n");
    return 2;
  }
  long n = std::atol(argv[1]);
  long m = std::atol(argv[2]);
  long k = std::atol(argv[3]);
  fs::path dir = fs::absolute(argv[4]);
  if (n < 0 || n > 9999999 || m < 1 || m > 99 || k < 0 || k > 9999999) {
    std::fprintf(stderr, "gen_tree: N and K 0..9999999, M 1..99\n");
    return 2;
  }
  std::string base = dir.string();
  fs::create_directories(dir / "out");
  for (long d = 1; d <= m; ++d) {
    char sub[24];
    std::snprintf(sub, sizeof sub, "D%02ld", d);
    fs::create_directories(dir / "tic" / sub);
  }
  bool ok = WriteText(dir / "KORRIDAN.CFG", "; benchmark run\r\nTIC " + base + "/tic/\r\nOUTBOUND " +
                                                base + "/out/\r\nFROM Bench\r\nEXTRA bench\r\n");
  for (long i = 1; ok && i <= n; ++i) {
    char sub[24];
    std::snprintf(sub, sizeof sub, "D%02ld", (i - 1) % m + 1);
    std::string zip = Name(i, "ZIP");
    std::string tic = "Area BENCH\r\nFile " + zip + "\r\nDesc Benchmark file " +
                      std::to_string(i) +
                      ", a description long enough to be wrapped once on its way into the "
                      "announcement\r\n";
    ok = WriteText(dir / "tic" / sub / Name(i, "TIC"), tic) &&
         WriteText(dir / "out" / zip, "PK" + std::to_string(i));
  }
  ok = ok && bench::WriteChainIndex((dir / "Korridan.DAT").string(), static_cast<int32_t>(k));
  if (!ok) {
    std::fprintf(stderr, "gen_tree: cannot write below %s\n", base.c_str());
    return 1;
  }
  return 0;
}
