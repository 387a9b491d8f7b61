/*
 * Turns a short text into a host BBS on disk whose files hold no messages or users.
 * ParseGoldenHost reads the text into a GoldenHost, and WriteGoldenHost passes its parts to one
 * builder per kind of file. Each builder fills a zeroed GoldenImage of the file's full size, so a
 * byte it does not set is zero and a write past the end throws.
 */
#include "support/golden_host.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "support/golden_image.h"
#include "support/scratch_dir.h"

namespace testing_support {

namespace {

// Every offset below is written out, not taken from the program's
// headers: this is the second reading of the layouts.
constexpr size_t kConfigSize = 6858;
constexpr size_t kNodeRecord = 128;
constexpr uint16_t kTreeRecord = 160;  // SUBBOARD.SL2 and FILEDIR.SL2
constexpr uint16_t kUserRecord = 128;
constexpr uint32_t kTreeDataStart = 24;  // FileHeader, then root and 8 bytes
constexpr uint16_t kBaseRecord = 256;    // .HDR and .MSG
constexpr uint16_t kMemberRecord = 128;
// The 12-byte header, 128 bytes of BaseInfo and two indexes of 4096 bytes each: 8332.
constexpr uint32_t kHdrDataStart = 12 + 128 + 2 * 4096;

// Fills the first 12 bytes, which all the files built here except CONFIG.SL2 and NODES.SL2 begin
// with.
void FileHeader(GoldenImage& g, uint16_t recordLength, uint32_t dataStart) {
  g.Int(0, 2, 0).Int(2, 2, recordLength).Int(4, 4, dataStart).Int(8, 4, 0);
}

std::string ConfigFile(int nodes, const std::string& dataDir) {
  GoldenImage g(kConfigSize);
  g.Int(57, 2, 1);                             // this node
  g.Int(59, 2, static_cast<uint32_t>(nodes));  // nodes of the host
  g.Int(61, 2, 200);                           // the version
  // A counted field takes its length byte plus its capacity, so this one covers 155 to 200 and the
  // next starts at 201.
  g.Counted(155, 45, dataDir);                 // the data files
  g.Counted(201, 45, "");                      // CHAT.SL2 beside them
  g.Int(816, 1, 3);                            // no pause between tries
  return g.Str();
}

// Names in key order (plain bytes), each record the right child of the
// one before: a tree the program must walk like any other.
std::string SubboardFile(std::vector<GoldenSubboard> subs) {
  // The chain below has only right links, so it is a valid search tree only if the records ascend
  // by name. The list is a copy; the caller's order stays.
  std::sort(subs.begin(), subs.end(),
            [](const GoldenSubboard& a, const GoldenSubboard& b) { return a.name < b.name; });
  GoldenImage g(kTreeDataStart + subs.size() * kTreeRecord);
  FileHeader(g, kTreeRecord, kTreeDataStart);
  // Record numbers count from 1, and 0 means no record, so an empty list has root 0.
  g.Int(12, 4, subs.empty() ? 0 : 1);
  for (size_t i = 0; i < subs.size(); ++i) {
    const size_t r = kTreeDataStart + i * kTreeRecord;
    // Record i has number i + 1, so its right child is i + 2. With three subboards the links are
    // 2, 3 and 0, the last ending the chain.
    g.Int(r, 1, 0).Int(r + 1, 4, 0).Int(r + 5, 4, i + 1 < subs.size() ? static_cast<uint32_t>(i + 2) : 0);
    g.Counted(r + 17, 8, subs[i].name).Counted(r + 26, 40, subs[i].dosDir).Counted(r + 67, 40, subs[i].title);
  }
  return g.Str();
}

// The root at offset 12 stays 0, which marks the tree as empty.
std::string EmptyTreeFile(uint16_t recordLength) {
  GoldenImage g(kTreeDataStart);
  FileHeader(g, recordLength, kTreeDataStart);
  return g.Str();
}

// The data start equals the file's length, so there are no records.
std::string EmptyRecordFile(uint16_t recordLength) {
  GoldenImage g(12);
  FileHeader(g, recordLength, 12);
  return g.Str();
}

// .HDR: BaseInfo with the title and the text's form, no message, both
// indexes empty.
std::string HeaderFile(const GoldenSubboard& sub) {
  GoldenImage g(kHdrDataStart);
  FileHeader(g, kBaseRecord, kHdrDataStart);
  // BaseInfo follows the 12-byte header, so its offsets are counted from there: the title lies at
  // 18 and the text's form at 94.
  g.Counted(12 + 6, 40, sub.title);
  g.Int(12 + 82, 1, sub.encoded ? 1 : 0);
  return g.Str();
}

// .MSG and .MBR start their records one record in, as the host makes them.
std::string TextFile() {
  // The header sits in a first record of 256 bytes, and the data start is the end of the file: no
  // text yet.
  GoldenImage g(kBaseRecord);
  FileHeader(g, kBaseRecord, kBaseRecord);
  return g.Str();
}

std::string MemberFile() {
  GoldenImage g(kMemberRecord);
  FileHeader(g, kMemberRecord, kMemberRecord);
  return g.Str();
}

// "A\B\" becomes "A/B", and "\" or an empty string becomes empty, which callers take as no
// directory to add.
std::string HostDirOf(const std::string& dosDir) {
  std::string dir = dosDir;
  std::replace(dir.begin(), dir.end(), '\\', '/');
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

// A bad line adds its message to *error and reading goes on, so one call reports every bad line.
// The host is returned even then, so look at *error before using it.
GoldenHost ParseGoldenHost(const std::string& text, std::string* error) {
  GoldenHost host;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Text with CR LF line ends would otherwise leave a CR at the end of a title.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word[0] == '#') continue;
    const std::string where = "host line " + std::to_string(number) + ": ";
    if (word == "dir") {
      // back() is reached only after a word was read, so the string is not empty there.
      if (!(words >> host.dataDir) || host.dataDir.back() != '\\') {
        *error += where + "dir takes a DOS directory ending in \\\n";
      }
      continue;
    }
    if (word == "at") {
      if (!(words >> host.at)) *error += where + "at takes a host directory\n";
      continue;
    }
    if (word == "nodes") {
      if (!(words >> host.nodes) || host.nodes < 1) *error += where + "nodes takes a count\n";
      continue;
    }
    if (word != "subboard") {
      *error += where + "unknown word " + word + "\n";
      continue;
    }
    GoldenSubboard sub;
    std::string kind;
    if (!(words >> sub.name >> sub.dosDir >> kind)) {
      *error += where + "subboard NAME DIR plain|encoded|nobase TITLE\n";
      continue;
    }
    if (kind == "encoded") {
      sub.encoded = true;
    } else if (kind == "nobase") {
      sub.base = false;
    } else if (kind != "plain") {
      *error += where + "unknown kind of base " + kind + "\n";
    }
    // The title is the rest of the line, spaces included, so it has to come last.
    std::getline(words >> std::ws, sub.title);
    host.subboards.push_back(sub);
  }
  return host;
}

// With root "/t", "MSG\" and GENERAL this gives "/t/MSG/GENERAL". The host's `at` plays no part.
std::string GoldenBaseStem(const GoldenSubboard& sub, const std::string& root) {
  std::string dir = HostDirOf(sub.dosDir);
  return root + "/" + (dir.empty() ? "" : dir + "/") + sub.name;
}

void WriteGoldenHost(const GoldenHost& host, const std::string& root) {
  const std::string data = HostDirOf(host.dataDir);
  const std::string base = host.at.empty() ? root : root + "/" + host.at;
  const std::string at = data.empty() ? base : base + "/" + data;
  WriteFile(at + "/CONFIG.SL2", ConfigFile(host.nodes, host.dataDir));
  // One record more than there are nodes: 2 nodes give 384 zero bytes.
  WriteFile(at + "/NODES.SL2", std::string((static_cast<size_t>(host.nodes) + 1) * kNodeRecord, '\0'));
  WriteFile(at + "/USER.SL2", EmptyRecordFile(kUserRecord));
  WriteFile(at + "/FILEDIR.SL2", EmptyTreeFile(kTreeRecord));
  WriteFile(at + "/SUBBOARD.SL2", SubboardFile(host.subboards));
  for (const GoldenSubboard& sub : host.subboards) {
    // A nobase subboard is still listed in SUBBOARD.SL2, so a run meets an entry whose files are
    // absent.
    if (!sub.base) continue;
    const std::string stem = GoldenBaseStem(sub, root);
    WriteFile(stem + ".HDR", HeaderFile(sub));
    WriteFile(stem + ".MSG", TextFile());
    WriteFile(stem + ".MBR", MemberFile());
  }
}

}  // namespace testing_support
