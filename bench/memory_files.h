// The file entries of the DOS call table over byte buffers, for building a
// large message base without a disk write and a commit per save.
//
// Install() swaps the entries; the first open of a path reads the whole
// file through the calls that were installed before, later handles of the
// same path share its buffer, locks are always granted and a commit does
// nothing. Finish() puts the table back and writes every file that was
// written or created back over its path through that table. Calls whose
// result would differ from the disk's with files in memory (listings,
// renames, whole-file host reads and writes) end the program instead.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_errors.h"

namespace memory_files {

struct File {
  std::string path;  // as first opened, for writing it back
  std::vector<uint8_t> bytes;
  bool written = false;
};

struct OpenFile {
  File* file = nullptr;  // nullptr: closed
  bool readOnly = false;
};

// Far above any descriptor of the process, so that a handle of one table
// handed to the other fails as invalid.
inline constexpr dos::Handle kFirstHandle = 1 << 24;

struct State {
  bool installed = false;
  dos::Calls disk{};  // the table before Install()
  std::map<std::string, std::unique_ptr<File>> files;  // by Key()
  std::vector<OpenFile> handles;                        // kFirstHandle + i
  std::vector<size_t> closed;                           // slots to reuse
};

inline State& state() {
  static State s;
  return s;
}

// DOS names match without regard to case, and both slashes separate.
inline std::string Key(const std::string& path) {
  std::string key = path;
  for (char& c : key) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

inline OpenFile* Opened(dos::Handle h) {
  State& s = state();
  if (h < kFirstHandle || static_cast<size_t>(h - kFirstHandle) >= s.handles.size()) return nullptr;
  OpenFile& o = s.handles[static_cast<size_t>(h - kFirstHandle)];
  return o.file != nullptr ? &o : nullptr;
}

inline dos::Handle NewHandle(File* file, bool readOnly) {
  State& s = state();
  size_t slot = s.handles.size();
  if (!s.closed.empty()) {
    slot = s.closed.back();
    s.closed.pop_back();
    s.handles[slot] = {file, readOnly};
  } else {
    s.handles.push_back({file, readOnly});
  }
  return kFirstHandle + static_cast<dos::Handle>(slot);
}

// The whole file through the disk's calls; 0 or the DOS code of the open.
inline int Load(const std::string& path, File** out) {
  State& s = state();
  std::string key = Key(path);
  auto it = s.files.find(key);
  if (it != s.files.end()) {
    *out = it->second.get();
    return 0;
  }
  dos::Handle h = dos::kNoHandle;
  if (int e = s.disk.open(path, dos::Access::kReadOnly, &h); e != 0) return e;
  auto file = std::make_unique<File>();
  file->path = path;
  int64_t size = 0;
  int e = s.disk.size(h, &size);
  if (e == 0) {
    file->bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    e = s.disk.read(h, 0, file->bytes.data(), file->bytes.size(), &done);
    if (e == 0 && done != file->bytes.size()) e = dos::kReadPastEnd;
  }
  s.disk.close(h);
  if (e != 0) return e;
  *out = file.get();
  s.files.emplace(key, std::move(file));
  return 0;
}

inline File* Fresh(const std::string& path) {
  auto file = std::make_unique<File>();
  file->path = path;
  file->written = true;
  File* f = file.get();
  state().files[Key(path)] = std::move(file);
  return f;
}

inline int Open(const std::string& path, dos::Access access, dos::Handle* out) {
  File* f = nullptr;
  if (int e = Load(path, &f); e != 0) return e;
  *out = NewHandle(f, access == dos::Access::kReadOnly);
  return 0;
}

inline int Create(const std::string& path, dos::Handle* out) {
  State& s = state();
  auto it = s.files.find(Key(path));
  File* f = nullptr;
  if (it != s.files.end()) {
    // Open handles of the old contents see it truncated, as on the disk.
    f = it->second.get();
    f->bytes.clear();
    f->written = true;
  } else {
    f = Fresh(path);
  }
  *out = NewHandle(f, false);
  return 0;
}

inline int CreateNew(const std::string& path, dos::Handle* out) {
  State& s = state();
  if (s.files.count(Key(path)) != 0) return dos::kFileExists;
  dos::Handle h = dos::kNoHandle;
  int e = s.disk.open(path, dos::Access::kReadOnly, &h);
  if (e == 0) {
    s.disk.close(h);
    return dos::kFileExists;
  }
  if (e != dos::kFileNotFound) return e;
  *out = NewHandle(Fresh(path), false);
  return 0;
}

inline int Read(dos::Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  *done = 0;
  OpenFile* o = Opened(h);
  if (o == nullptr) return dos::kInvalidHandle;
  if (pos < 0) return 25;  // seek error, as the disk's call answers
  const std::vector<uint8_t>& bytes = o->file->bytes;
  if (static_cast<uint64_t>(pos) >= bytes.size()) return 0;
  size_t n = std::min(count, bytes.size() - static_cast<size_t>(pos));
  if (n > 0) std::memcpy(buf, bytes.data() + static_cast<size_t>(pos), n);
  *done = n;
  return 0;
}

inline int Write(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  *done = 0;
  OpenFile* o = Opened(h);
  if (o == nullptr) return dos::kInvalidHandle;
  if (o->readOnly) return dos::kAccessDenied;
  if (pos < 0) return 25;
  std::vector<uint8_t>& bytes = o->file->bytes;
  size_t end = static_cast<size_t>(pos) + count;
  // A gap before `pos` reads as zeros, as a file's hole does.
  if (end > bytes.size()) bytes.resize(end);
  if (count > 0) std::memcpy(bytes.data() + static_cast<size_t>(pos), buf, count);
  o->file->written = true;
  *done = count;
  return 0;
}

inline int Size(dos::Handle h, int64_t* out) {
  OpenFile* o = Opened(h);
  if (o == nullptr) return dos::kInvalidHandle;
  *out = static_cast<int64_t>(o->file->bytes.size());
  return 0;
}

inline int Close(dos::Handle h) {
  OpenFile* o = Opened(h);
  if (o == nullptr) return dos::kInvalidHandle;
  o->file = nullptr;
  state().closed.push_back(static_cast<size_t>(h - kFirstHandle));
  return 0;
}

inline int Lock(dos::Handle h, dos::LockMode, int64_t, int64_t) {
  return Opened(h) != nullptr ? 0 : dos::kInvalidHandle;
}

inline int Commit(dos::Handle h) { return Opened(h) != nullptr ? 0 : dos::kInvalidHandle; }

inline int Dup(dos::Handle h, dos::Handle* out) {
  OpenFile* o = Opened(h);
  if (o == nullptr) return dos::kInvalidHandle;
  *out = NewHandle(o->file, o->readOnly);
  return 0;
}

inline int SameFile(dos::Handle h, const std::string& path, bool* same) {
  *same = false;
  OpenFile* o = Opened(h);
  if (o == nullptr) return dos::kInvalidHandle;
  auto it = state().files.find(Key(path));
  *same = it != state().files.end() && it->second.get() == o->file;
  return 0;
}

[[noreturn]] inline void Unkept(const char* call) {
  std::fprintf(stderr, "memory files: the fill made a call they do not keep: %s\n", call);
  std::exit(1);
}

inline int NoRename(const std::string&, const std::string&) { Unkept("rename"); }
inline int NoFindFirst(const std::string&, uint8_t, dos::FindState*, dos::DirEntry*) {
  Unkept("findFirst");
}
inline int NoFindNext(dos::FindState*, dos::DirEntry*) { Unkept("findNext"); }
inline int NoHostReadFile(const std::string&, size_t, std::string*, bool*) {
  Unkept("hostReadFile");
}
inline int NoHostWriteFile(const std::string&, const std::string&) { Unkept("hostWriteFile"); }
inline int NoRemove(const std::string&) { Unkept("remove"); }

// The entries of the table this file was written against; an entry added
// since may reach the disk with a handle of memory.
inline constexpr size_t kKnownEntries = 37;

inline void Install() {
  State& s = state();
  if (s.installed) return;
  if (sizeof(dos::Calls) / sizeof(void (*)()) != kKnownEntries) {
    std::fprintf(stderr, "memory files: the call table has %zu entries, not the %zu known here\n",
                 sizeof(dos::Calls) / sizeof(void (*)()), kKnownEntries);
  }
  s.disk = dos::calls;
  s.installed = true;
  dos::calls.open = &Open;
  dos::calls.create = &Create;
  dos::calls.createNew = &CreateNew;
  dos::calls.read = &Read;
  dos::calls.write = &Write;
  dos::calls.size = &Size;
  dos::calls.close = &Close;
  dos::calls.lock = &Lock;
  dos::calls.commit = &Commit;
  dos::calls.dup = &Dup;
  dos::calls.sameFile = &SameFile;
  dos::calls.rename = &NoRename;
  dos::calls.remove = &NoRemove;
  dos::calls.findFirst = &NoFindFirst;
  dos::calls.findNext = &NoFindNext;
  dos::calls.hostReadFile = &NoHostReadFile;
  dos::calls.hostWriteFile = &NoHostWriteFile;
}

// Puts the table back and writes the files back; false (with a line on
// standard error) when a handle is still open or a file could not be
// written.
inline bool Finish() {
  State& s = state();
  if (!s.installed) return true;
  dos::calls = s.disk;
  s.installed = false;
  bool ok = true;
  for (const OpenFile& o : s.handles) {
    if (o.file != nullptr) {
      std::fprintf(stderr, "memory files: %s is still open\n", o.file->path.c_str());
      ok = false;
    }
  }
  for (auto& [key, file] : s.files) {
    if (!ok || !file->written) continue;
    dos::Handle h = dos::kNoHandle;
    int e = dos::calls.create(file->path, &h);
    if (e == 0) {
      size_t done = 0;
      e = dos::calls.write(h, 0, file->bytes.data(), file->bytes.size(), &done);
      if (e == 0 && done != file->bytes.size()) e = dos::kDiskFull;
      int c = dos::calls.close(h);
      if (e == 0) e = c;
    }
    if (e != 0) {
      std::fprintf(stderr, "memory files: cannot write %s back (DOS code %d)\n",
                   file->path.c_str(), e);
      ok = false;
    }
  }
  s.files.clear();
  s.handles.clear();
  s.closed.clear();
  return ok;
}

}  // namespace memory_files
