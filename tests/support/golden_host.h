// A host BBS written byte by byte from the record layouts, with the tests'
// own byte helpers (golden_image.h) and none of the program's codecs, so
// that a run over it cannot agree with a wrong codec: CONFIG.SL2,
// NODES.SL2, USER.SL2, FILEDIR.SL2 (empty), SUBBOARD.SL2 and each
// subboard's empty message base. The end-to-end cases describe it in a
// small text:
//
//   # a comment
//   nodes 2
//   dir BBS\ (the data files there)
//   at node (the host's files below node/, for a run started there)
//   subboard GENERAL MSG\ encoded General talk
//   subboard FILES MSG\ plain Files
//   subboard GONE MSG\ nobase Listed, with no base files
//
// `dir` puts CONFIG.SL2 and the data files in that DOS directory (relative
// to the current directory) and names it as the data directory; without it
// they lie in the current directory. `at` writes the host's files (not
// the bases) below that host directory instead, for a run that enters it
// with -C. A subboard line gives the name, the DOS directory of its base (relative
// to the current directory, ending in "\"), how the base stores its text
// (plain or encoded, or nobase for none at all) and the title.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct GoldenSubboard {
  std::string name;
  std::string dosDir;  // "MSG\"
  std::string title;
  bool encoded = false;
  bool base = true;  // the .HDR, .MSG and .MBR files are written
};

struct GoldenHost {
  int nodes = 1;
  std::string dataDir;  // "BBS\"; empty: the current directory
  std::string at;       // host directory below the root; empty: the root
  std::vector<GoldenSubboard> subboards;
};

// The host a description gives; a line it cannot read is named in *error.
GoldenHost ParseGoldenHost(const std::string& text, std::string* error);

// Writes the host's files below the host directory `root`, the message
// bases where their DOS directories lead from there.
void WriteGoldenHost(const GoldenHost& host, const std::string& root);

// The host path of a subboard's base files without the extension.
std::string GoldenBaseStem(const GoldenSubboard& sub, const std::string& root);

}  // namespace testing_support
