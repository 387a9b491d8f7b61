// fill_check DIR N: shows that save_bench's fill in memory leaves the base
// that SaveMessage in a loop leaves through the disk. Builds the same host
// in DIR/disk and DIR/memory, fills its base with N one-line messages each
// way (each in a process of its own, so that nothing of one fill's state
// reaches the other), and compares every file of the two trees byte for
// byte. Prints one line; exit status 1 names the first difference.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "save_fill.h"

namespace fs = std::filesystem;

namespace {

// The fill of one tree, in a child process; false when it failed.
bool FillIn(const fs::path& dir, long n, save_fill::Through through) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return false;
  }
  if (pid == 0) {
    fs::create_directories(dir);
    fs::current_path(dir);
    save_fill::BuildHost({"BIG"});
    save_fill::Filled f = save_fill::Fill("BIG", n, 1e9, through);
    CloseHostConfig();
    std::fflush(nullptr);
    _exit(f.count == n ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[fs::relative(e.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atol(argv[2]) < 1) {
    std::fprintf(stderr, "usage: fill_check DIR N\n");
    return 2;
  }
  fs::path dir = fs::absolute(argv[1]);
  long n = std::atol(argv[2]);
  if (!FillIn(dir / "disk", n, save_fill::Through::Disk) ||
      !FillIn(dir / "memory", n, save_fill::Through::Memory)) {
    std::fprintf(stderr, "fill_check: a fill failed\n");
    return 1;
  }
  auto disk = Files(dir / "disk");
  auto memory = Files(dir / "memory");
  for (const auto& [name, bytes] : disk) {
    auto it = memory.find(name);
    if (it == memory.end()) {
      std::fprintf(stderr, "fill_check: %s is missing from the fill in memory\n", name.c_str());
      return 1;
    }
    if (it->second != bytes) {
      size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      std::fprintf(stderr,
                   "fill_check: %s differs from byte %zu (%zu bytes through the disk, %zu in "
                   "memory)\n",
                   name.c_str(), at, bytes.size(), it->second.size());
      return 1;
    }
  }
  for (const auto& [name, bytes] : memory) {
    if (disk.count(name) == 0) {
      std::fprintf(stderr, "fill_check: %s is only in the fill in memory\n", name.c_str());
      return 1;
    }
  }
  std::printf("fill_check: %ld messages filled in memory and through the disk, %zu files equal\n",
              n, disk.size());
  return 0;
}
