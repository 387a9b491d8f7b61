/*
 * Gives a test a fresh current directory and takes it away again, and lists or reads the files
 * below a directory. Constructor and destructor both change the process's current directory, so
 * objects must end in the reverse order of their making, and both drop the drive map's listings,
 * which would otherwise describe the directory just left.
 */
#include "support/scratch_dir.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/drive_map.h"

namespace testing_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // A name of its own, as mkdtemp would make it: create_directory makes
  // the directory only where none was.
  std::random_device seed;
  std::mt19937_64 pick(seed());
  fs::path made;
  for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("korridan-test-" + std::to_string(pick() % 1000000000));
    std::error_code ec;
    // False for a name already taken as well as for an error, so either one leads to another draw,
    // up to 100.
    if (fs::create_directory(candidate, ec)) made = candidate;
  }
  if (made.empty()) throw std::runtime_error("no scratch directory could be made");
  path_ = made.string();
  previous_ = fs::current_path().string();
  fs::current_path(path_);
  dos::ForgetListings();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Leaves the directory before removing it, since Windows refuses to remove a current directory.
  // The error code overloads keep a failure from throwing out of the destructor.
  fs::current_path(previous_, ec);
  if (keep_) {
    dos::ForgetListings();
    return;
  }
  // Read-only entries must not keep the tree alive.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
  dos::ForgetListings();
}

std::vector<std::string> FilesBelow(const std::string& root) {
  std::vector<std::string> files;
  if (!fs::is_directory(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(e.path().lexically_relative(root).generic_string());
  }
  // Directory iteration has no set order; sorting makes two listings comparable.
  std::sort(files.begin(), files.end());
  return files;
}

std::map<std::string, std::string> TreeBytes(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const std::string& rel : FilesBelow(root)) tree[rel] = ReadFile(root + "/" + rel);
  return tree;
}

}  // namespace testing_support
