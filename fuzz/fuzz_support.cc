/*
 * Builds the sandbox in which each fuzz input runs. The first use makes one scratch directory for
 * the process and hooks the run's end; each Session then empties that directory, enters it and
 * installs a DOS call table whose file opens, writes and clock go through the functions below.
 * Those functions share the scratch path, the set of open handles and the capped flag, which is
 * why only one Session should live at a time. The file helpers work on the same directory and
 * create it themselves when no Session has done so yet.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "platform/runtime.h"
#include "share/multitasker.h"

namespace fuzz_support {

namespace fs = std::filesystem;

namespace {

std::string scratch;  // canonical, no trailing slash
bool capped = false;
// Handles the program opened during the input: a run that ends early
// leaves some open, and over millions of inputs they would run out.
std::set<dos::Handle> openHandles;
uint32_t fakeTicks = 0;

// Steps out to the temporary directory first, because the current directory is normally the
// scratch directory being deleted.
void RemoveScratch() {
  if (scratch.empty()) return;
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(ec), ec);
  fs::remove_all(scratch, ec);
}

// A DOS path whose host file lies outside the scratch directory (through a
// fuzzed DataDir, a DRIVE line, "..") is refused as DOS refuses a file it
// may not touch, so that no input reads or writes the rest of the machine.
bool InsideScratch(const std::string& dosPath) {
  std::string host;
  bool missing = false;
  // An unresolvable path fails the real call in the same way.
  if (dos::ResolvePath(dosPath, &host, &missing) != 0) return true;
  // Only the directory part is resolved, since a file about to be created has no real path yet.
  size_t slash = host.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : host.substr(0, slash);
  if (dir.empty()) dir = "/";
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real) == nullptr) return false;
  std::string r(real);
  // The slash in the prefix matters: with scratch /tmp/a, the directory /tmp/ab must not count as
  // inside.
  return r == scratch || r.compare(0, scratch.size() + 1, scratch + "/") == 0;
}

int JailedOpen(const std::string& path, dos::Access access, dos::Handle* out) {
  if (!InsideScratch(path)) return dos::kAccessDenied;
  int e = dos::NativeCalls().open(path, access, out);
  if (e == 0) openHandles.insert(*out);
  return e;
}

int JailedCreate(const std::string& path, dos::Handle* out) {
  if (!InsideScratch(path)) return dos::kAccessDenied;
  int e = dos::NativeCalls().create(path, out);
  if (e == 0) openHandles.insert(*out);
  return e;
}

// A duplicate is a handle of its own that outlives the closing of the first, so it is tracked too.
int TrackedDup(dos::Handle h, dos::Handle* out) {
  int e = dos::NativeCalls().dup(h, out);
  if (e == 0) openHandles.insert(*out);
  return e;
}

int TrackedClose(dos::Handle h) {
  openHandles.erase(h);
  return dos::NativeCalls().close(h);
}

int CappedWrite(dos::Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  // A write may end exactly at the limit: 6 bytes at 1048570 pass, 7 are refused whole, with
  // nothing written and no error code.
  if (pos < 0 || pos + static_cast<int64_t>(count) > kMaxFileBytes) {
    capped = true;
    *done = 0;
    return 0;  // a short write: the disk is full
  }
  return dos::NativeCalls().write(h, pos, buf, count, done);
}

// The clock moves half a second at every reading, so that every pause ends
// at its first look at the clock and no input waits for real time.
uint32_t FakeTicks() { return fakeTicks += 9; }
void FakeTime(dos::Time* out) {
  uint32_t t = FakeTicks();
  // At 18.2 ticks a second, 9 ticks give 49 hundredths. The product needs 64 bits, as t * 1000
  // passes 32 bits once t exceeds about 4.29 million.
  uint64_t hundredths = static_cast<uint64_t>(t) * 1000 / 182;
  out->hour = static_cast<int>(hundredths / 360000 % 24);
  out->minute = static_cast<int>(hundredths / 6000 % 60);
  out->second = static_cast<int>(hundredths / 100 % 60);
  out->hundredths = static_cast<int>(hundredths % 100);
}
void FixedDate(dos::Date* out) { *out = dos::Date{1995, 6, 15, 4}; }
void NoSetDate(const dos::Date&) {}
void NoIdle() {}
uint16_t FakeBiosClock(uint8_t* midnight) {
  *midnight = 0;
  return static_cast<uint16_t>(FakeTicks());
}
bool NoEnv(const std::string&, std::string*) { return false; }

// Entries not replaced here keep their native behaviour.
dos::Calls JailedCalls() {
  dos::Calls c = dos::NativeCalls();
  c.open = &JailedOpen;
  c.create = &JailedCreate;
  c.dup = &TrackedDup;
  c.close = &TrackedClose;
  c.write = &CappedWrite;
  c.ticks = &FakeTicks;
  c.getTime = &FakeTime;
  c.getDate = &FixedDate;
  c.setDate = &NoSetDate;
  c.idle = &NoIdle;
  c.getEnv = &NoEnv;
  return c;
}

// The exception unwinds to Guarded, so code that may end the run has to be called inside it.
void ThrowEnd(int code, bool runtimeError) { throw RunEnd{code, runtimeError}; }

void InitOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string tmpl = (fs::temp_directory_path() / "korridan-fuzz-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  // The temporary directory may be reached through a symbolic link; InsideScratch compares
  // resolved paths, so this one must be resolved as well.
  char real[PATH_MAX];
  if (realpath(tmpl.c_str(), real) == nullptr) std::abort();
  scratch = real;
  std::atexit(&RemoveScratch);
  rt::SetEndHook(&ThrowEnd);
  MultitaskerProbe probe = NativeMultitaskerProbe();
  probe.biosClock = &FakeBiosClock;
  probe.dosIdle = &NoIdle;
  SetMultitaskerProbe(probe);
}

}  // namespace

const std::string& ScratchDir() {
  InitOnce();
  return scratch;
}

Session::Session(std::initializer_list<std::string_view> keep) {
  InitOnce();
  previousDir_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (::chdir(scratch.c_str()) != 0) std::abort();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratch, ec)) {
    std::string name = entry.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    // An input may have left an entry without owner rights, which could keep its contents from
    // being removed.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(entry.path(), ec);
  }
  dos::calls = JailedCalls();
  dos::ClearDriveMap();
  dos::ForgetListings();
  console::SetCapture(&console_);
  rt::ResetExitChain();
  capped = false;
}

Session::~Session() {
  // Calls the native close directly: TrackedClose would erase from the set while this loop walks
  // it.
  for (dos::Handle h : openHandles) dos::NativeCalls().close(h);
  openHandles.clear();
  rt::ResetExitChain();
  console::SetCapture(nullptr);
  dos::ClearDriveMap();
  dos::ForgetListings();
  if (previousDir_ >= 0) {
    if (::fchdir(previousDir_) != 0) std::abort();
    ::close(previousDir_);
  }
}

void WriteScratchFile(const std::string& name, std::string_view bytes) {
  fs::path p = fs::path(ScratchDir()) / name;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

// A missing file reads as an empty string; ScratchFileExists tells the two apart.
std::string ReadScratchFile(const std::string& name) {
  std::ifstream in(fs::path(ScratchDir()) / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ScratchFileExists(const std::string& name) {
  std::error_code ec;
  return fs::exists(fs::path(ScratchDir()) / name, ec);
}

void MakeScratchDir(const std::string& name) {
  fs::create_directories(fs::path(ScratchDir()) / name);
}

// The flag stays set until the next Session is constructed.
bool WriteWasCapped() { return capped; }

void Fail(const char* file, int line, const std::string& what) {
  // abort skips the atexit handlers, so the directory is removed by hand.
  RemoveScratch();
  std::fprintf(stderr, "%s:%d: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The views point into the input, which must outlive them. Bytes 3 0 2 0 followed by ten more give
// 3 for hdr, 2 for msg and 5 for mbr; a first length of 65535 would take all ten and leave the
// others empty. Fewer than four bytes leave all three empty.
BaseFiles SplitBaseFiles(std::string_view input) {
  BaseFiles f;
  if (input.size() < 4) return f;
  auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(input[i])); };
  size_t hdrLen = byte(0) | byte(1) << 8;
  size_t msgLen = byte(2) | byte(3) << 8;
  std::string_view rest = input.substr(4);
  hdrLen = std::min(hdrLen, rest.size());
  f.hdr = rest.substr(0, hdrLen);
  rest.remove_prefix(hdrLen);
  msgLen = std::min(msgLen, rest.size());
  f.msg = rest.substr(0, msgLen);
  f.mbr = rest.substr(msgLen);
  return f;
}

}  // namespace fuzz_support
