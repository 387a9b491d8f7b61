// baseline TICROOT INDEX OUTDIR...: the least any announcement run must
// do: list each outbound directory once, read the index file once, read
// every file below TICROOT and size the file each names (its File line)
// in the first outbound directory whose listing holds it, through one
// open, fstat and close.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

std::vector<char> buffer(1 << 16);
std::vector<std::string> outDirs;
std::vector<std::unordered_set<std::string>> listings;  // per outbound directory
long long sized = 0;

bool ReadWhole(const std::string& path, long long* bytes, std::string* text) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ssize_t got;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    *bytes += got;
    if (text != nullptr) text->append(buffer.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  return got == 0;
}

// The value of the TIC's File line.
std::string FileOf(const std::string& tic) {
  size_t at = tic.rfind("\nFile ", std::string::npos);
  size_t from = tic.compare(0, 5, "File ") == 0 ? 5 : at == std::string::npos ? std::string::npos : at + 6;
  if (from == std::string::npos) return "";
  size_t end = tic.find_first_of("\r\n", from);
  return tic.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

void SizeFile(const std::string& name) {
  for (size_t i = 0; i < outDirs.size(); ++i) {
    if (listings[i].count(name) == 0) continue;
    int fd = ::open((outDirs[i] + "/" + name).c_str(), O_RDONLY);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0) sized += st.st_size;
    ::close(fd);
    return;
  }
}

// Reads every regular file below `dir`; false on the first failure.
bool ReadTree(const std::string& dir, long long* bytes, long* files) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool ok = true;
  std::string text;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    if (e->d_type == DT_DIR) {
      ok = ReadTree(path, bytes, files) && ok;
    } else {
      text.clear();
      ok = ReadWhole(path, bytes, &text) && ok;
      std::string file = FileOf(text);
      if (!file.empty()) SizeFile(file);
      ++*files;
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: baseline TICROOT INDEX OUTDIR...\n");
    return 2;
  }
  for (int a = 3; a < argc; ++a) outDirs.push_back(argv[a]);
  long long bytes = 0;
  long files = 0, listed = 0;
  bool ok = true;
  listings.resize(outDirs.size());
  for (size_t i = 0; i < outDirs.size(); ++i) {
    DIR* d = ::opendir(outDirs[i].c_str());
    if (d == nullptr) {
      ok = false;
      break;
    }
    while (dirent* e = ::readdir(d)) {
      listings[i].insert(e->d_name);
      ++listed;
    }
    ::closedir(d);
  }
  ok = ok && ReadWhole(argv[2], &bytes, nullptr) && ReadTree(argv[1], &bytes, &files);
  if (!ok) {
    std::fprintf(stderr, "baseline: cannot read its input\n");
    return 1;
  }
  std::printf("%ld files, %lld bytes read, %lld bytes sized, %ld entries listed\n", files, bytes,
              sized, listed);
  return 0;
}
