// The DOS services over POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/dos_native.h"
#include "platform/dos_find.h"
#include "platform/dos_names.h"
#include "platform/drive_map.h"

namespace dos {

namespace {

int LastError() { return ErrorFromErrno(errno); }

using native::JoinHost;

int OpenFd(const std::string& host, int flags) {
  int fd;
  do {
    fd = ::open(host.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The name as spelt, in its directory as resolved before: no status, no
// listing. False when that does not open; the caller then resolves the
// path as any other open does, so every failure answers as it would.
bool OpenAsSpelt(const std::string& path, Handle* out) {
  std::string dosDir, name, dir;
  SplitDosPath(path, &dosDir, &name);
  if (name.empty() || name == "." || name == "..") return false;
  if (!dosDir.empty() && ResolvePath(dosDir, &dir) != kOk) return false;
  int fd = OpenFd(dosDir.empty() ? name : JoinHost(dir, name), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  *out = fd;
  return true;
}

int PosixOpen(const std::string& path, Access access, Handle* out) {
  if (access == Access::kReadListed) {
    if (OpenAsSpelt(path, out)) return kOk;
    access = Access::kReadOnly;
  }
  std::string host;
  if (int e = ResolveForOpen(path, access == Access::kReadWrite, &host); e != kOk) return e;
  int flags = (access == Access::kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd = OpenFd(host, flags);
  if (fd < 0) return LastError();
  *out = fd;
  return kOk;
}

int PosixCreate(const std::string& path, Handle* out) {
  std::string host;
  if (int e = ResolveForCreate(path, &host); e != kOk) return e;
  int fd;
  do {
    fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastError();
  *out = fd;
  return kOk;
}

int PosixCreateNew(const std::string& path, Handle* out) {
  std::string host;
  bool missing = false;
  if (int e = ResolvePath(path, &host, &missing); e != 0) return e;
  if (!missing) return kFileExists;
  int fd;
  do {
    fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastError();
  *out = fd;
  return kOk;
}

int PosixRename(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  bool missing = false;
  if (int e = ResolvePath(from, &hostFrom, &missing); e != 0) return e;
  if (missing) return kFileNotFound;
  if (int e = ResolvePath(to, &hostTo); e != 0) return e;
  return ::rename(hostFrom.c_str(), hostTo.c_str()) == 0 ? kOk : LastError();
}

int PosixRemove(const std::string& path) {
  std::string host;
  bool missing = false;
  if (int e = ResolvePath(path, &host, &missing); e != 0) return e;
  if (missing) return kFileNotFound;
  return ::unlink(host.c_str()) == 0 ? kOk : LastError();
}

int PosixSameFile(Handle h, const std::string& path, bool* same) {
  *same = false;
  std::string host;
  bool missing = false;
  if (int e = ResolvePath(path, &host, &missing); e != 0) return e;
  struct stat named;
  if (missing || stat(host.c_str(), &named) != 0) return kOk;
  struct stat opened;
  if (fstat(h, &opened) != 0) return LastError();
  *same = opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  return kOk;
}

// A file's read comes up short only at its end, as DOS's does: the read
// that would find nothing more is not made.
int PosixRead(Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  *done = 0;
  if (pos < 0) return 25;  // seek error
  auto* p = static_cast<char*>(buf);
  for (;;) {
    ssize_t n = ::pread(h, p, count, static_cast<off_t>(pos));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    *done = static_cast<size_t>(n);
    return kOk;
  }
}

int PosixWrite(Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  *done = 0;
  if (pos < 0) return 25;
  auto* p = static_cast<const char*>(buf);
  while (*done < count) {
    ssize_t n = ::pwrite(h, p + *done, count - *done, static_cast<off_t>(pos) + static_cast<off_t>(*done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return kOk;
}

int PosixSize(Handle h, int64_t* out) {
  struct stat st;
  if (fstat(h, &st) != 0) return LastError();
  *out = static_cast<int64_t>(st.st_size);
  return kOk;
}

int PosixClose(Handle h) { return ::close(h) == 0 ? kOk : LastError(); }

// Open-file-description locks: they belong to this handle, not to the
// process, so closing another descriptor of the same file keeps them, and
// they still conflict with classic POSIX locks of other programs.
int PosixLock(Handle h, LockMode mode, int64_t pos, int64_t len) {
  struct flock fl {};
  fl.l_type = mode == LockMode::kLock ? F_WRLCK : F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(pos);
  fl.l_len = static_cast<off_t>(len);
  fl.l_pid = 0;
  if (fcntl(h, F_OFD_SETLK, &fl) == 0) return kOk;
  if (errno == EAGAIN || errno == EACCES) return kLockViolation;
  return LastError();
}

int PosixCommit(Handle h) { return fsync(h) == 0 ? kOk : LastError(); }

int PosixDup(Handle h, Handle* out) {
  int fd = fcntl(h, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return LastError();
  *out = fd;
  return kOk;
}

void PosixGetDate(Date* out) {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  out->year = tm.tm_year + 1900;
  out->month = tm.tm_mon + 1;
  out->day = tm.tm_mday;
  out->weekday = tm.tm_wday;
}

void PosixGetTime(Time* out) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  out->hour = tm.tm_hour;
  out->minute = tm.tm_min;
  out->second = tm.tm_sec;
  out->hundredths = static_cast<int>(ts.tv_nsec / 10000000);
}

// The host's clock is not ours to set; the native clock never reports a
// midnight that would need it.
void PosixSetDate(const Date&) {}

uint32_t PosixTicks() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  double seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + static_cast<double>(ts.tv_nsec) / 1e9;
  return native::TicksOfDay(seconds);
}

constexpr auto PosixVersion = native::Version;

bool PosixGetEnv(const std::string& name, std::string* value) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return false;
  *value = v;
  return true;
}

int PosixCurrentDrive() { return CurrentMappedDrive(); }

int PosixHostStatus(const std::string& hostPath, HostStatus* out) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return LastError();
  *out = HostStatus{};
  out->isDirectory = S_ISDIR(st.st_mode);
  out->isRegular = S_ISREG(st.st_mode);
  // An entry that DOS shows as read-only is one the owner cannot write; the
  // bit is honoured even for root, as DOS honours it for everyone.
  out->ownerCannotWrite = (st.st_mode & S_IWUSR) == 0;
  out->size = static_cast<int64_t>(st.st_size);
  out->modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  out->modifiedNanos = static_cast<int64_t>(st.st_mtim.tv_nsec);
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  return kOk;
}

int PosixHostList(const std::string& hostDir, std::vector<std::string>* names) {
  names->clear();
  DIR* d = opendir(hostDir.c_str());
  if (d == nullptr) return LastError();
  // readdir answers null both at the end and on an error; only errno tells.
  errno = 0;
  while (struct dirent* de = readdir(d)) {
    std::string name = de->d_name;
    if (name != "." && name != "..") names->push_back(std::move(name));
    errno = 0;
  }
  int e = errno == 0 ? kOk : LastError();
  closedir(d);
  if (e != kOk) names->clear();
  return e;
}

HostKind KindOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return HostKind::kRegular;
    case DT_DIR:
      return HostKind::kDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
      return HostKind::kUnknown;
    default:
      return HostKind::kOther;
  }
}

int PosixHostListKinds(const std::string& hostDir, std::vector<HostEntry>* entries) {
  entries->clear();
  DIR* d = opendir(hostDir.c_str());
  if (d == nullptr) return LastError();
  // Gathered back to back first and then moved into entries of the exact
  // number: a vector of entries grown one at a time would hold twice the
  // room of a large directory while it grows.
  std::string names;
  std::vector<HostKind> kinds;
  errno = 0;
  while (struct dirent* de = readdir(d)) {
    std::string_view name = de->d_name;
    if (name != "." && name != "..") {
      names.append(name);
      names.push_back('\0');
      kinds.push_back(KindOf(de->d_type));
    }
    errno = 0;
  }
  int e = errno == 0 ? kOk : LastError();
  closedir(d);
  if (e != kOk) return e;
  entries->reserve(kinds.size());
  size_t at = 0;
  for (HostKind kind : kinds) {
    size_t end = names.find('\0', at);
    entries->push_back({names.substr(at, end - at), kind});
    at = end + 1;
  }
  return kOk;
}

int PosixHostCurrentDir(std::string* out) {
  std::vector<char> buf(256);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() >= (1u << 20)) return LastError();
    buf.resize(buf.size() * 2);
  }
  *out = buf.data();
  return kOk;
}

constexpr auto PosixFileId = native::FileIdOf;

int PosixHostChangeDir(const std::string& hostDir) {
  return chdir(hostDir.c_str()) == 0 ? kOk : LastError();
}

bool PosixIsTerminal(int stream) { return isatty(stream) == 1; }

int PosixHostReadFile(const std::string& hostPath, size_t limit, std::string* out, bool* cut) {
  out->clear();
  *cut = false;
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  int e = kOk;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      e = LastError();
      break;
    }
    if (n == 0) break;
    size_t room = limit - out->size();
    if (static_cast<size_t>(n) > room) {
      out->append(buf, room);
      *cut = true;
      break;
    }
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (e != kOk) out->clear();
  return e;
}

int PosixHostMakeDirs(const std::string& hostDir) {
  std::string path;
  size_t from = 0;
  while (from <= hostDir.size()) {
    size_t slash = hostDir.find('/', from);
    if (slash == std::string::npos) slash = hostDir.size();
    path = hostDir.substr(0, slash);
    from = slash + 1;
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return LastError();
  }
  struct stat st;
  if (stat(hostDir.c_str(), &st) != 0) return LastError();
  return S_ISDIR(st.st_mode) ? kOk : kPathNotFound;
}

int PosixHostWriteFile(const std::string& hostPath, const std::string& bytes) {
  size_t slash = hostPath.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (int e = PosixHostMakeDirs(hostPath.substr(0, slash)); e != kOk) return e;
  }
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return LastError();
  size_t done = 0;
  int e = kOk;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      e = LastError();
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && e == kOk) e = LastError();
  return e;
}

int64_t PosixUnixSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

void PosixIdle() {
  struct timespec ts {0, 2'000'000};
  nanosleep(&ts, nullptr);
}

// Views of files. A page of a view that its file no longer holds raises
// SIGBUS; the handler puts a page of zeros in its place and counts it, so
// that the reader goes on and learns of the cut from mapCuts. A SIGBUS
// elsewhere goes to the handler that was there before, or ends the program.
constexpr size_t kMaxViews = 16;
struct View {
  std::atomic<uintptr_t> base{0};
  std::atomic<size_t> length{0};
};
View views[kMaxViews];
std::atomic<uint32_t> cutPages{0};
struct sigaction previousBus;
bool busHandled = false;

void OnBus(int sig, siginfo_t* info, void* context) {
  auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (View& v : views) {
    uintptr_t base = v.base.load();
    if (base == 0 || at < base || at - base >= v.length.load()) continue;
    void* zeros = mmap(reinterpret_cast<void*>(at & ~(page - 1)), page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      cutPages.fetch_add(1);
      return;
    }
  }
  if ((previousBus.sa_flags & SA_SIGINFO) != 0 && previousBus.sa_sigaction != nullptr) {
    previousBus.sa_sigaction(sig, info, context);
    return;
  }
  if ((previousBus.sa_flags & SA_SIGINFO) == 0 && previousBus.sa_handler != SIG_DFL &&
      previousBus.sa_handler != SIG_IGN) {
    previousBus.sa_handler(sig);
    return;
  }
  // Returning re-runs the access, which now meets the default action.
  signal(SIGBUS, SIG_DFL);
}

int PosixMap(Handle h, int64_t length, const uint8_t** out) {
  *out = nullptr;
  if (length <= 0) return 1;  // nothing to view: the caller reads
  if (!busHandled) {
    struct sigaction sa {};
    sa.sa_sigaction = OnBus;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGBUS, &sa, &previousBus) != 0) return LastError();
    busHandled = true;
  }
  View* slot = nullptr;
  for (View& v : views) {
    if (v.base.load() == 0) {
      slot = &v;
      break;
    }
  }
  if (slot == nullptr) return 4;  // too many open files
  void* p = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE, h, 0);
  if (p == MAP_FAILED) return LastError();
  slot->length.store(static_cast<size_t>(length));
  slot->base.store(reinterpret_cast<uintptr_t>(p));
  *out = static_cast<const uint8_t*>(p);
  return kOk;
}

int PosixUnmap(const uint8_t* view, int64_t length) {
  for (View& v : views) {
    if (v.base.load() == reinterpret_cast<uintptr_t>(view)) {
      v.base.store(0);
      v.length.store(0);
    }
  }
  return munmap(const_cast<uint8_t*>(view), static_cast<size_t>(length)) == 0 ? kOk
                                                                              : LastError();
}

uint32_t PosixMapCuts() { return cutPages.load(); }

// Shared by both hosts.
constexpr auto PosixFindFirst = FindFirstOnHost;
constexpr auto PosixFindNext = FindNextOnHost;

// Named entries from the one list, so that an entry added to the table
// cannot shift the rest, nor be left out.
#define KORRIDAN_NATIVE_ENTRY(field, Name, result, parameters) .field = Posix##Name,
constexpr Calls kNative = {KORRIDAN_DOS_CALLS(KORRIDAN_NATIVE_ENTRY)};
#undef KORRIDAN_NATIVE_ENTRY

}  // namespace

Calls calls = kNative;

const Calls& NativeCalls() { return kNative; }

}  // namespace dos
