#include "host/subboards.h"

#include <vector>

#include "host/host_config.h"
#include "host/open_problem.h"
#include "host/record_tree.h"
#include "host/subboard_record.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/runtime.h"
#include "share/link_guard.h"
#include "share/shared_file.h"
#include "util/coding.h"
#include "util/tree_walk.h"

namespace {

SubboardEntry* head = nullptr;
SubboardEntry* tail = nullptr;
SharedFile loaderFile;
std::string loadProblem;

// Registered only while the loader's file is open: a stop in the middle of
// the load (a damaged tree, a failed read under the header lock) still
// closes the file and releases its lock.
void LoaderExit() {
  CloseShared(loaderFile);
}

void CloseLoaderFile() {
  CloseShared(loaderFile);
  rt::RemoveExitStep(&LoaderExit);
}

// The step comes first: the open itself reads the header under the lock.
bool OpenLoaderFile() {
  rt::AddExitStep(&LoaderExit);
  if (OpenShared(loaderFile)) return true;
  CloseLoaderFile();
  return false;
}

void Append(SubboardEntry* e) {
  if (tail == nullptr) {
    head = e;
  } else {
    tail->next = e;
  }
  tail = e;
}

void DriveStep(SubboardEntry& e) {
  size_t colon = e.fileDir.find(':');
  if (colon != std::string::npos && colon >= 1) {
    e.drive = static_cast<int16_t>(dos::UpperAsciiChar(e.fileDir[colon - 1]) - 64);
    return;
  }
  int current = dos::CurrentDrive();
  if (current < 0) {
    // The current directory lies on no mapped drive: there is no letter
    // to give; the directory stays as it is.
    e.drive = 0;
    return;
  }
  e.drive = static_cast<int16_t>(current + 1);
  std::string dir = std::string(1, static_cast<char>(64 + e.drive)) + ":" + e.fileDir;
  e.fileDir = dir.substr(0, filedir_record::kFileDirCapacity);
}

SubboardEntry* EntryFrom(const uint8_t* rec, int32_t number, DirectoryKind kind) {
  namespace sr = subboard_record;
  namespace fr = filedir_record;
  auto* e = new SubboardEntry;
  e->name = coding::DecodeCounted(rec + sr::kName, sr::kNameCapacity);
  e->baseDir = coding::DecodeCounted(rec + sr::kDirectory, sr::kDirectoryCapacity);
  e->title = coding::DecodeCounted(rec + sr::kTitle, sr::kTitleCapacity);
  e->attrWord = coding::DecodeFixed16(rec + sr::kAttrWord);
  e->attrSet = coding::DecodeFixed32(rec + sr::kAttrSet);
  e->recordNumber = number;
  if (kind == DirectoryKind::Subboards) {
    e->attrFlag = rec[sr::kAttrFlag];
    e->attrSet2 = coding::DecodeFixed32(rec + sr::kAttrSet2);
    e->attrText = coding::DecodeCounted(rec + sr::kAttrText, sr::kAttrTextCapacity);
    e->attrByte = rec[sr::kAttrByte];
  } else {
    e->attrFlag = rec[fr::kFlag] != 0 ? 1 : 0;
    e->fileDir = coding::DecodeCounted(rec + fr::kFileDir, fr::kFileDirCapacity);
    AddBackslash(e->fileDir, fr::kFileDirCapacity);
    e->fileByte1 = rec[fr::kFileByte1];
    e->fileByte2 = rec[fr::kFileByte2];
    e->fileWord1 = coding::DecodeFixed16(rec + fr::kFileWord1);
    e->fileWord2 = coding::DecodeFixed16(rec + fr::kFileWord2);
    e->dirDiffers = e->fileDir != e->baseDir;
    DriveStep(*e);
  }
  return e;
}

// In-order walk with a stack of its own, so that a tree of any height (a
// chain, when names were inserted in order) is walked without running out
// of stack. One record buffer serves every level; a node is read again
// after its left subtree has overwritten the buffer.
void Walk(SharedFile& f, int32_t root, DirectoryKind kind) {
  std::vector<uint8_t> record(f.recordLength, 0);
  LinkGuard guard(f);
  int32_t inBuffer = 0;
  auto read = [&](int32_t r) {
    if (inBuffer == r) return;
    ReadRecord(f, r, record.data());
    inBuffer = r;
  };
  auto link = [&](int32_t r, size_t offset) {
    read(r);
    return coding::DecodeInt32(record.data() + offset);
  };
  WalkInOrder(
      root,
      [&](int32_t r, int32_t, TreeLink, int32_t) {
        guard.Visit(r);
        ReadRecord(f, r, record.data());
        inBuffer = r;
        return true;
      },
      [&](int32_t r) { return link(r, tree_node::kLeft); },
      [&](int32_t r) { return link(r, tree_node::kRight); },
      [&](int32_t r) {
        read(r);
        Append(EntryFrom(record.data(), r, kind));
        return true;
      });
}

}  // namespace

void LoadSubboards(DirectoryKind kind) {
  FreeSubboards();
  InitSharedFile(loaderFile);
  const std::string& dataDir = HostConfig().DataDir;
  loaderFile.file.path = dataDir + (kind == DirectoryKind::Subboards ? "SUBBOARD.SL2" : "FILEDIR.SL2");
  loadProblem.clear();
  rt::AboutFile about(loaderFile.file.path);
  if (!OpenLoaderFile()) {
    loadProblem = loaderFile.file.path + ": " + RecordFileProblem(loaderFile.file.path, 0, 0);
    return;
  }
  // Records too short for the fields read here are no directory of ours.
  size_t need = kind == DirectoryKind::Subboards ? subboard_record::kMinLength
                                                 : filedir_record::kMinLength;
  if (loaderFile.recordLength >= need) {
    int32_t root = TreeRoot(loaderFile);
    if (root != 0) Walk(loaderFile, root, kind);
  } else {
    loadProblem = loaderFile.file.path + ": record length " +
                  std::to_string(loaderFile.recordLength) + " is too short for its records (" +
                  std::to_string(need) + "): damaged, or not a file of this kind";
  }
  if (loadProblem.empty() && head == nullptr) loadProblem = loaderFile.file.path + " holds no entries";
  CloseLoaderFile();
}

const std::string& SubboardLoadProblem() { return loadProblem; }

SubboardEntry* FindSubboard(std::string_view key) {
  SubboardEntry* best = nullptr;
  for (SubboardEntry* e = head; e != nullptr; e = e->next) {
    bool prefix = e->name.size() >= key.size() && e->name.compare(0, key.size(), key) == 0;
    if (prefix && (best == nullptr || e->name.size() == key.size())) best = e;
  }
  if (best == nullptr && !key.empty()) {
    for (SubboardEntry* e = head; e != nullptr; e = e->next) {
      if (e->name.find(key) != std::string::npos) return e;
    }
  }
  return best;
}

void RefreshSubboard(std::string_view name, const SubboardBaseInfo& info,
                     std::string_view dirOverride) {
  SubboardEntry* e = FindSubboard(name);
  if (e == nullptr) return;
  e->title = info.title;
  e->attrWord = info.attrWord;
  e->attrSet = info.attrSet;
  e->attrSet2 = info.attrSet2;
  e->attrFlag = info.attrFlag;
  e->attrText = info.attrText;
  e->attrByte = info.attrByte;
  if (!dirOverride.empty()) e->baseDir = std::string(dirOverride.substr(0, kBaseDirCapacity));
}

void FreeSubboards() {
  while (head != nullptr) {
    SubboardEntry* next = head->next;
    delete head;
    head = next;
  }
  tail = nullptr;
}

SubboardEntry* FirstSubboard() { return head; }
