// gen_tree N M K DIR [random|balanced] [outbound D F [last]]: a run
// directory for the benchmark.
//   DIR/KORRIDAN.CFG         TIC, OUTBOUND, FROM and EXTRA lines
//   DIR/tic/Dnn/F0000001.TIC N TIC files over M subdirectories
//   DIR/out/F0000001.ZIP     the N announced files
//   DIR/Korridan.DAT         K older names, inserted in ascending order, or
//                            in a shuffled order with "random", or a
//                            balanced tree whose node numbers are shuffled
//                            with "balanced"
// With "outbound D F" the files lie in D outbound directories out/Onn/ of
// F files each (fillers make up the count): file i in directory
// (i - 1) mod D + 1, or all in the last with "last".
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_index_file.h"

namespace fs = std::filesystem;

namespace {

bool WriteText(const fs::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

std::string Name(long i, const char* prefix, const char* ext) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%07ld.%s", prefix, i, ext);
  return buf;
}

std::string Sub(const char* prefix, long d) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%02ld", prefix, d);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: gen_tree N M K DIR [random|balanced] [outbound D F [last]]\n");
    return 2;
  }
  long n = std::atol(argv[1]);
  long m = std::atol(argv[2]);
  long k = std::atol(argv[3]);
  fs::path dir = fs::absolute(argv[4]);
  bool random = false, balanced = false, last = false;
  long outDirs = 0, perDir = 0;
  for (int a = 5; a < argc; ++a) {
    if (std::strcmp(argv[a], "random") == 0) {
      random = true;
    } else if (std::strcmp(argv[a], "balanced") == 0) {
      balanced = true;
    } else if (std::strcmp(argv[a], "last") == 0) {
      last = true;
    } else if (std::strcmp(argv[a], "outbound") == 0 && a + 2 < argc) {
      outDirs = std::atol(argv[a + 1]);
      perDir = std::atol(argv[a + 2]);
      a += 2;
    } else {
      std::fprintf(stderr, "gen_tree: unknown option %s\n", argv[a]);
      return 2;
    }
  }
  if (n < 0 || n > 9999999 || m < 1 || m > 99 || k < 0 || k > 9999999 || outDirs < 0 ||
      outDirs > 50 || perDir < 0 || perDir > 9999999) {
    std::fprintf(stderr, "gen_tree: N and K 0..9999999, M 1..99, D 0..50\n");
    return 2;
  }
  std::string base = dir.string();
  for (long d = 1; d <= m; ++d) fs::create_directories(dir / "tic" / Sub("D", d));
  std::vector<fs::path> outs;
  std::string outLines;
  if (outDirs == 0) {
    outs.push_back(dir / "out");
    outLines = "OUTBOUND " + base + "/out/\r\n";
  }
  for (long d = 1; d <= outDirs; ++d) {
    outs.push_back(dir / "out" / Sub("O", d));
    outLines += "OUTBOUND " + outs.back().string() + "/\r\n";
  }
  for (const fs::path& out : outs) fs::create_directories(out);
  bool ok = WriteText(dir / "KORRIDAN.CFG", "; benchmark run\r\nTIC " + base + "/tic/\r\n" +
                                                outLines + "FROM Bench\r\nEXTRA bench\r\n");
  std::vector<long> held(outs.size(), 0);
  for (long i = 1; ok && i <= n; ++i) {
    std::string zip = Name(i, "F", "ZIP");
    std::string tic = "Area BENCH\r\nFile " + zip + "\r\nDesc Benchmark file " +
                      std::to_string(i) +
                      ", a description long enough to be wrapped once on its way into the "
                      "announcement\r\n";
    size_t o = last ? outs.size() - 1 : static_cast<size_t>((i - 1) % static_cast<long>(outs.size()));
    ++held[o];
    ok = WriteText(dir / "tic" / Sub("D", (i - 1) % m + 1) / Name(i, "F", "TIC"), tic) &&
         WriteText(outs[o] / zip, "PK" + std::to_string(i));
  }
  long filler = 0;
  for (size_t o = 0; ok && outDirs > 0 && o < outs.size(); ++o) {
    for (long f = held[o]; ok && f < perDir; ++f) ok = WriteText(outs[o] / Name(++filler, "X", "ZIP"), "");
  }
  if (ok) {
    std::string index = (dir / "Korridan.DAT").string();
    int32_t keys = static_cast<int32_t>(k);
    ok = random     ? bench::WriteRandomIndex(index, keys, 20261222u)
         : balanced ? bench::WriteBalancedIndex(index, keys, 20270102u)
                    : bench::WriteChainIndex(index, keys);
  }
  if (!ok) {
    std::fprintf(stderr, "gen_tree: cannot write below %s\n", base.c_str());
    return 1;
  }
  return 0;
}
