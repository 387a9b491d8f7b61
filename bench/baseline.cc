// baseline TICROOT INDEX [OUTDIR...]: the least any announcement run must
// do: read every file below TICROOT and the index file once, and list each
// outbound directory once.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<char> buffer(1 << 16);

bool ReadWhole(const std::string& path, long long* bytes) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ssize_t got;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) *bytes += got;
  ::close(fd);
  return got == 0;
}

// Reads every regular file below `dir`; false on the first failure.
bool ReadTree(const std::string& dir, long long* bytes, long* files) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    if (e->d_type == DT_DIR) {
      ok = ReadTree(path, bytes, files) && ok;
    } else {
      ok = ReadWhole(path, bytes) && ok;
      ++*files;
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: baseline TICROOT INDEX [OUTDIR...]\n");
    return 2;
  }
  long long bytes = 0;
  long files = 0, listed = 0;
  bool ok = ReadTree(argv[1], &bytes, &files) && ReadWhole(argv[2], &bytes);
  for (int a = 3; ok && a < argc; ++a) {
    DIR* d = ::opendir(argv[a]);
    if (d == nullptr) {
      ok = false;
      break;
    }
    while (::readdir(d) != nullptr) ++listed;
    ::closedir(d);
  }
  if (!ok) {
    std::fprintf(stderr, "baseline: cannot read its input\n");
    return 1;
  }
  std::printf("%ld files, %lld bytes read, %ld entries listed\n", files, bytes, listed);
  return 0;
}
