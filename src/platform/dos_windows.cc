// The DOS services over the Windows API. Paths are in the program's form
// (dos_windows.h) inside the program and UTF-16 for the W calls; "/"
// separates as "\" does.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/dos_native.h"
#include "platform/dos_find.h"
#include "platform/dos_names.h"
#include "platform/dos_windows.h"
#include "platform/drive_map.h"
#include "platform/host_path.h"

namespace dos {

namespace {

constexpr char kEscape = '\x01';

// The UTF-8 sequence at `at` (surrogates allowed: a Windows name may hold
// one alone); its length, 0 when there is none.
size_t SequenceAt(std::string_view text, size_t at, char32_t* c) {
  auto lead = static_cast<uint8_t>(at < text.size() ? text[at] : 0);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length == 0 || at + length > text.size()) return 0;
  char32_t v = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    auto b = static_cast<uint8_t>(text[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b & 0x3F);
  }
  bool overlong = (length == 3 && v < 0x800) || (length == 4 && v < 0x10000);
  if (overlong || v > 0x10FFFF) return 0;
  *c = v;
  return length;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

void AppendWide(char32_t c, std::wstring& out) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// Only the byte whose character this is: the aliases (beta for sharp s)
// would open another file than the one listed.
bool OwnByte(char32_t c, uint8_t* byte) {
  return c >= 128 && cp437::ByteOf(c, byte) && *byte >= 128 && cp437::HighCharacter(*byte) == c;
}

}  // namespace

std::wstring WidePath(std::string_view host) {
  std::wstring out;
  out.reserve(host.size());
  for (size_t i = 0; i < host.size(); ++i) {
    auto b = static_cast<uint8_t>(host[i]);
    char32_t c;
    size_t n;
    if (host[i] == kEscape && (n = SequenceAt(host, i + 1, &c)) > 0) {
      AppendWide(c, out);
      i += n;
    } else {
      out += static_cast<wchar_t>(b < 128 ? b : cp437::HighCharacter(b));
    }
  }
  return out;
}

std::string HostFromWide(const wchar_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t c = static_cast<uint16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
      char32_t low = static_cast<uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    uint8_t byte;
    if (c < 128) {
      out += static_cast<char>(c);
    } else if (OwnByte(c, &byte)) {
      out += static_cast<char>(byte);
    } else {
      out += kEscape;
      AppendUtf8(c, out);
    }
  }
  return out;
}

std::string BytesShown(std::string_view host) {
  std::string out;
  out.reserve(host.size());
  for (size_t i = 0; i < host.size(); ++i) {
    char32_t c;
    if (host[i] == kEscape && SequenceAt(host, i + 1, &c) > 0) continue;
    out += host[i];
  }
  return out;
}

std::string Utf8Shown(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<uint8_t>(text[i]);
    char32_t c;
    size_t n;
    if (text[i] == kEscape && (n = SequenceAt(text, i + 1, &c)) > 0) {
      out.append(text.substr(i + 1, n));
      i += 1 + n;
    } else if (b >= 128 && (n = SequenceAt(text, i, &c)) > 0 && (c < 0xD800 || c > 0xDFFF)) {
      out.append(text.substr(i, n));
      i += n;
    } else if (b >= 128) {
      AppendUtf8(cp437::HighCharacter(b), out);
      ++i;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string HostFromText(std::string_view text) {
  bool wide = false;
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    if (static_cast<uint8_t>(text[i]) < 128) {
      ++i;
      continue;
    }
    size_t n = SequenceAt(text, i, &c);
    // Surrogates are no characters of a UTF-8 text.
    if (n == 0 || (c >= 0xD800 && c <= 0xDFFF)) return std::string(text);
    wide = true;
    i += n;
  }
  if (!wide) return std::string(text);
  std::wstring w;
  for (size_t i = 0; i < text.size();) {
    char32_t c = static_cast<uint8_t>(text[i]);
    size_t n = c < 128 ? 1 : SequenceAt(text, i, &c);
    AppendWide(c, w);
    i += n;
  }
  return HostFromWide(w.data(), w.size());
}

namespace {

int LastError() { return ErrorFromWindows(GetLastError()); }

// The program's handles are small numbers, as DOS's are; each stands for
// one Windows handle.
// A directory opened for reading (a listed name that is one) reads as
// access denied, as it does on POSIX.
struct Slot {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool directory = false;
};
std::mutex slotsLock;
std::vector<Slot> slots;

Handle AddSlot(HANDLE h, bool directory = false) {
  std::lock_guard<std::mutex> hold(slotsLock);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].handle == INVALID_HANDLE_VALUE) {
      slots[i] = {h, directory};
      return static_cast<Handle>(i);
    }
  }
  slots.push_back({h, directory});
  return static_cast<Handle>(slots.size() - 1);
}

Slot SlotEntry(Handle h) {
  std::lock_guard<std::mutex> hold(slotsLock);
  if (h < 0 || static_cast<size_t>(h) >= slots.size()) return {};
  return slots[static_cast<size_t>(h)];
}

HANDLE SlotOf(Handle h) { return SlotEntry(h).handle; }

HANDLE TakeSlot(Handle h) {
  std::lock_guard<std::mutex> hold(slotsLock);
  if (h < 0 || static_cast<size_t>(h) >= slots.size()) return INVALID_HANDLE_VALUE;
  HANDLE w = slots[static_cast<size_t>(h)].handle;
  slots[static_cast<size_t>(h)] = {};
  return w;
}

// Every file is opened deny none, as the nodes open theirs, and with
// delete sharing, so that a repair can rename over a file another handle
// has open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenHost(const std::string& host, DWORD access, DWORD disposition) {
  return CreateFileW(WidePath(host).c_str(), access, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

using native::JoinHost;

int Opened(HANDLE w, Handle* out) {
  if (w == INVALID_HANDLE_VALUE) return LastError();
  *out = AddSlot(w);
  return kOk;
}

// The name as spelt, in its directory as resolved before; false when that
// does not open, and the open then resolves the path as any other does.
bool OpenAsSpelt(const std::string& path, Handle* out) {
  std::string dosDir, name, dir;
  SplitDosPath(path, &dosDir, &name);
  if (name.empty() || name == "." || name == "..") return false;
  if (!dosDir.empty() && ResolvePath(dosDir, &dir) != kOk) return false;
  std::wstring host = WidePath(dosDir.empty() ? name : JoinHost(dir, name));
  HANDLE w = CreateFileW(host.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  bool directory = false;
  if (w == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    DWORD a = GetFileAttributesW(host.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      w = CreateFileW(host.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      directory = true;
    }
  }
  if (w == INVALID_HANDLE_VALUE) return false;
  *out = AddSlot(w, directory);
  return true;
}

int WinOpen(const std::string& path, Access access, Handle* out) {
  if (access == Access::kReadListed) {
    if (OpenAsSpelt(path, out)) return kOk;
    access = Access::kReadOnly;
  }
  std::string host;
  if (int e = ResolveForOpen(path, access == Access::kReadWrite, &host); e != kOk) return e;
  DWORD want = access == Access::kReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  return Opened(OpenHost(host, want, OPEN_EXISTING), out);
}

// Created or cut to nothing. The file keeps its attributes, as a POSIX file
// keeps its mode (CREATE_ALWAYS would refuse a hidden one).
int WinCreate(const std::string& path, Handle* out) {
  std::string host;
  if (int e = ResolveForCreate(path, &host); e != kOk) return e;
  HANDLE w = OpenHost(host, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (w == INVALID_HANDLE_VALUE) return LastError();
  LARGE_INTEGER zero{};
  if (SetFilePointerEx(w, zero, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(w) == 0) {
    int e = LastError();
    CloseHandle(w);
    return e;
  }
  *out = AddSlot(w);
  return kOk;
}

int WinCreateNew(const std::string& path, Handle* out) {
  std::string host;
  bool missing = false;
  if (int e = ResolvePath(path, &host, &missing); e != 0) return e;
  if (!missing) return kFileExists;
  return Opened(OpenHost(host, GENERIC_READ | GENERIC_WRITE, CREATE_NEW), out);
}

// FILE_RENAME_INFO as Windows 10 has it, for headers of older Windows.
struct RenameInfoEx {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD fileNameLength;  // in bytes
  WCHAR fileName[1];
};
constexpr DWORD kRenameReplace = 0x1;         // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD kRenamePosix = 0x2;           // FILE_RENAME_FLAG_POSIX_SEMANTICS
constexpr int kFileRenameInfoEx = 22;         // FileRenameInfoEx

bool RenameOverOpenFile(const std::wstring& from, const std::wstring& to) {
  std::vector<wchar_t> full(MAX_PATH);
  DWORD n = GetFullPathNameW(to.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(to.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return false;
  std::vector<char> buf(sizeof(RenameInfoEx) + n * sizeof(WCHAR));
  auto* info = reinterpret_cast<RenameInfoEx*>(buf.data());
  info->flags = kRenameReplace | kRenamePosix;
  info->rootDirectory = nullptr;
  info->fileNameLength = n * sizeof(WCHAR);
  std::copy(full.data(), full.data() + n, info->fileName);
  HANDLE h = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool done = SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx),
                                         info, static_cast<DWORD>(buf.size())) != 0;
  CloseHandle(h);
  return done;
}

// Where that cannot be done: the open file's name is moved aside first
// (its handles allow it) and the aside name deleted once the new file has
// the name; the open handles keep the old file until they close. Should the
// second step fail, the old file gets its name back.
bool RenameAsideFirst(const std::wstring& from, const std::wstring& to) {
  // A name of this process and this rename: an earlier aside name may
  // stand until the last handle of its file closes.
  static unsigned renames = 0;
  std::wstring aside = to + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(++renames);
  if (MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) return false;
  if (MoveFileExW(from.c_str(), to.c_str(), 0) == 0) {
    DWORD err = GetLastError();
    MoveFileExW(aside.c_str(), to.c_str(), 0);
    SetLastError(err);
    return false;
  }
  DeleteFileW(aside.c_str());
  return true;
}

int WinRename(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  bool missing = false;
  if (int e = ResolvePath(from, &hostFrom, &missing); e != 0) return e;
  if (missing) return kFileNotFound;
  if (int e = ResolvePath(to, &hostTo); e != 0) return e;
  std::wstring wideFrom = WidePath(hostFrom), wideTo = WidePath(hostTo);
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return kOk;
  DWORD err = GetLastError();
  // A name whose file is open elsewhere (deny none, delete shared) is
  // taken over as POSIX does it, where Windows 10 can.
  if (err == ERROR_ACCESS_DENIED && RenameOverOpenFile(wideFrom, wideTo)) return kOk;
  if (err == ERROR_ACCESS_DENIED && RenameAsideFirst(wideFrom, wideTo)) return kOk;
  return ErrorFromWindows(err);
}

int64_t UnixFromFileTime(const FILETIME& ft, int64_t* nanos) {
  // 100-nanosecond steps since 1601-01-01 UTC.
  constexpr int64_t kFrom1601 = 116444736000000000;
  int64_t steps = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) |
                                       ft.dwLowDateTime) -
                  kFrom1601;
  int64_t seconds = steps / 10000000;
  int64_t rest = steps % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  *nanos = rest * 100;
  return seconds;
}

void StatusFromInfo(const BY_HANDLE_FILE_INFORMATION& info, HostStatus* out) {
  *out = HostStatus{};
  DWORD a = info.dwFileAttributes;
  out->isDirectory = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out->isRegular = !out->isDirectory && (a & FILE_ATTRIBUTE_DEVICE) == 0;
  out->ownerCannotWrite = (a & FILE_ATTRIBUTE_READONLY) != 0;
  out->hidden = (a & FILE_ATTRIBUTE_HIDDEN) != 0;
  out->system = (a & FILE_ATTRIBUTE_SYSTEM) != 0;
  out->size = out->isDirectory ? 0
                               : static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh)
                                                       << 32) |
                                                      info.nFileSizeLow);
  out->modifiedSeconds = UnixFromFileTime(info.ftLastWriteTime, &out->modifiedNanos);
  out->device = info.dwVolumeSerialNumber;
  out->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// A status follows links and junctions to what they lead to, as stat does:
// the entry is opened for its attributes alone, which no sharing refuses.
int WinHostStatus(const std::string& hostPath, HostStatus* out) {
  HANDLE w = CreateFileW(WidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (w == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  int e = GetFileInformationByHandle(w, &info) != 0 ? kOk : LastError();
  CloseHandle(w);
  if (e == kOk) StatusFromInfo(info, out);
  return e;
}

int WinRemove(const std::string& path) {
  std::string host;
  bool missing = false;
  if (int e = ResolvePath(path, &host, &missing); e != 0) return e;
  if (missing) return kFileNotFound;
  return DeleteFileW(WidePath(host).c_str()) != 0 ? kOk : ErrorFromWindows(GetLastError());
}

int WinSameFile(Handle h, const std::string& path, bool* same) {
  *same = false;
  std::string host;
  bool missing = false;
  if (int e = ResolvePath(path, &host, &missing); e != 0) return e;
  HostStatus named;
  if (missing || WinHostStatus(host, &named) != kOk) return kOk;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(SlotOf(h), &info) == 0) return LastError();
  HostStatus opened;
  StatusFromInfo(info, &opened);
  *same = opened.device == named.device && opened.inode == named.inode;
  return kOk;
}

OVERLAPPED At(int64_t pos) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos) & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
  return ov;
}

constexpr size_t kMaxTransfer = size_t{1} << 30;

// A read comes up short only at the end of the file, as DOS's does.
int WinRead(Handle h, int64_t pos, void* buf, size_t count, size_t* done) {
  *done = 0;
  if (pos < 0) return 25;  // seek error
  Slot slot = SlotEntry(h);
  HANDLE w = slot.handle;
  if (w == INVALID_HANDLE_VALUE) return kInvalidHandle;
  if (slot.directory) return kAccessDenied;
  auto* p = static_cast<char*>(buf);
  while (*done < count) {
    DWORD want = static_cast<DWORD>(std::min(count - *done, kMaxTransfer));
    OVERLAPPED ov = At(pos + static_cast<int64_t>(*done));
    DWORD got = 0;
    if (ReadFile(w, p + *done, want, &got, &ov) == 0) {
      DWORD err = GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      return ErrorFromWindows(err);
    }
    *done += got;
    if (got < want) break;
  }
  return kOk;
}

int WinWrite(Handle h, int64_t pos, const void* buf, size_t count, size_t* done) {
  *done = 0;
  if (pos < 0) return 25;
  HANDLE w = SlotOf(h);
  if (w == INVALID_HANDLE_VALUE) return kInvalidHandle;
  auto* p = static_cast<const char*>(buf);
  while (*done < count) {
    DWORD want = static_cast<DWORD>(std::min(count - *done, kMaxTransfer));
    OVERLAPPED ov = At(pos + static_cast<int64_t>(*done));
    DWORD put = 0;
    if (WriteFile(w, p + *done, want, &put, &ov) == 0) return LastError();
    if (put == 0) break;
    *done += put;
  }
  return kOk;
}

int WinSize(Handle h, int64_t* out) {
  LARGE_INTEGER size;
  if (GetFileSizeEx(SlotOf(h), &size) == 0) return LastError();
  *out = static_cast<int64_t>(size.QuadPart);
  return kOk;
}

int WinClose(Handle h) {
  HANDLE w = TakeSlot(h);
  if (w == INVALID_HANDLE_VALUE) return kInvalidHandle;
  return CloseHandle(w) != 0 ? kOk : LastError();
}

// Byte-range locks of this handle; one that another handle holds is
// refused at once, as SHARE refuses it.
int WinLock(Handle h, LockMode mode, int64_t pos, int64_t len) {
  HANDLE w = SlotOf(h);
  if (w == INVALID_HANDLE_VALUE) return kInvalidHandle;
  if (pos < 0 || len <= 0) return 1;
  OVERLAPPED ov = At(pos);
  auto low = static_cast<DWORD>(static_cast<uint64_t>(len) & 0xFFFFFFFFu);
  auto high = static_cast<DWORD>(static_cast<uint64_t>(len) >> 32);
  if (mode == LockMode::kLock) {
    if (LockFileEx(w, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &ov) !=
        0) {
      return kOk;
    }
    DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return kLockViolation;
    return ErrorFromWindows(err);
  }
  if (UnlockFileEx(w, 0, low, high, &ov) != 0) return kOk;
  // A range this handle does not hold is unlocked already, as on POSIX
  // (Windows says not locked, Wine lock violation).
  DWORD err = GetLastError();
  if (err == ERROR_NOT_LOCKED || err == ERROR_LOCK_VIOLATION) return kOk;
  return ErrorFromWindows(err);
}

// A handle that may not write has nothing of its own to commit; Windows
// refuses to flush it where POSIX's fsync does nothing.
int WinCommit(Handle h) {
  if (FlushFileBuffers(SlotOf(h)) != 0) return kOk;
  DWORD err = GetLastError();
  return err == ERROR_ACCESS_DENIED ? kOk : ErrorFromWindows(err);
}

int WinDup(Handle h, Handle* out) {
  HANDLE self = GetCurrentProcess();
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (DuplicateHandle(self, SlotOf(h), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    return LastError();
  }
  *out = AddSlot(copy);
  return kOk;
}

void WinGetDate(Date* out) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  out->year = st.wYear;
  out->month = st.wMonth;
  out->day = st.wDay;
  out->weekday = st.wDayOfWeek;
}

void WinGetTime(Time* out) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
  out->hundredths = st.wMilliseconds / 10;
}

// The host's clock is not ours to set.
void WinSetDate(const Date&) {}

uint32_t WinTicks() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  double seconds = st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond + st.wMilliseconds / 1000.0;
  return native::TicksOfDay(seconds);
}

constexpr auto WinVersion = native::Version;

bool WinGetEnv(const std::string& name, std::string* value) {
  std::wstring wide = WidePath(name);
  DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return false;
  std::vector<wchar_t> buf(n);
  DWORD got = GetEnvironmentVariableW(wide.c_str(), buf.data(), n);
  if (got >= n) return false;  // changed in between: take it as unset
  *value = HostFromWide(buf.data(), got);
  return true;
}

int WinCurrentDrive() { return CurrentMappedDrive(); }

// Every entry of a directory, "." and ".." left out, as FindFirstFileW
// lists it; the names in UTF-8 with the attributes the listing gives.
template <typename Visit>
int ListHost(const std::string& hostDir, Visit visit) {
  WIN32_FIND_DATAW data;
  HANDLE f = FindFirstFileExW(WidePath(JoinHost(hostDir.empty() ? "." : hostDir, "*")).c_str(),
                              FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (f == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    // An empty drive's root lists nothing at all, not even an error.
    return err == ERROR_FILE_NOT_FOUND ? kOk : ErrorFromWindows(err);
  }
  int e = kOk;
  for (;;) {
    std::string name = HostFromWide(data.cFileName, wcslen(data.cFileName));
    if (name != "." && name != "..") visit(std::move(name), data.dwFileAttributes);
    if (FindNextFileW(f, &data) == 0) {
      DWORD err = GetLastError();
      if (err != ERROR_NO_MORE_FILES) e = ErrorFromWindows(err);
      break;
    }
  }
  FindClose(f);
  return e;
}

int WinHostList(const std::string& hostDir, std::vector<std::string>* names) {
  names->clear();
  int e = ListHost(hostDir, [&](std::string name, DWORD) { names->push_back(std::move(name)); });
  if (e != kOk) names->clear();
  return e;
}

// A junction or link is a link: only a status tells what it leads to.
HostKind KindOf(DWORD attr) {
  if ((attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return HostKind::kUnknown;
  if ((attr & FILE_ATTRIBUTE_DIRECTORY) != 0) return HostKind::kDirectory;
  if ((attr & FILE_ATTRIBUTE_DEVICE) != 0) return HostKind::kOther;
  return HostKind::kRegular;
}

int WinHostListKinds(const std::string& hostDir, std::vector<HostEntry>* entries) {
  entries->clear();
  int e = ListHost(hostDir, [&](std::string name, DWORD attr) {
    HostEntry entry;
    entry.name = std::move(name);
    entry.kind = KindOf(attr);
    entry.hidden = (attr & FILE_ATTRIBUTE_HIDDEN) != 0;
    entry.system = (attr & FILE_ATTRIBUTE_SYSTEM) != 0;
    entries->push_back(std::move(entry));
  });
  if (e != kOk) entries->clear();
  return e;
}

int WinHostCurrentDir(std::string* out) {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return LastError();
  std::vector<wchar_t> buf(n);
  DWORD got = GetCurrentDirectoryW(n, buf.data());
  if (got == 0 || got >= n) return LastError();
  // As Windows spells it, with "\\": the sysop reads it so.
  *out = HostFromWide(buf.data(), got);
  return kOk;
}

constexpr auto WinFileId = native::FileIdOf;

int WinHostChangeDir(const std::string& hostDir) {
  return SetCurrentDirectoryW(WidePath(hostDir).c_str()) != 0 ? kOk : LastError();
}

bool WinIsTerminal(int stream) {
  DWORD which = stream == 0 ? STD_INPUT_HANDLE : stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

int WinHostReadFile(const std::string& hostPath, size_t limit, std::string* out, bool* cut) {
  out->clear();
  *cut = false;
  HANDLE w = OpenHost(hostPath, GENERIC_READ, OPEN_EXISTING);
  if (w == INVALID_HANDLE_VALUE) return LastError();
  int e = kOk;
  std::vector<char> buf(65536);
  for (;;) {
    DWORD got = 0;
    if (ReadFile(w, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) == 0) {
      e = LastError();
      break;
    }
    if (got == 0) break;
    size_t room = limit - out->size();
    if (got > room) {
      out->append(buf.data(), room);
      *cut = true;
      break;
    }
    out->append(buf.data(), got);
  }
  CloseHandle(w);
  if (e != kOk) out->clear();
  return e;
}

bool IsHostDirectory(const std::string& path) {
  DWORD a = GetFileAttributesW(WidePath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int WinHostMakeDirs(const std::string& hostDir) {
  std::string dir = host_path::Normal(hostDir);
  size_t from = host_path::RootLength(dir);
  while (from <= dir.size()) {
    size_t slash = dir.find('/', from);
    if (slash == std::string::npos) slash = dir.size();
    std::string path = dir.substr(0, slash);
    from = slash + 1;
    if (path.empty()) continue;
    // One that is there already, a drive's root among them, is fine; a
    // file in the way is a path not found, as on POSIX.
    if (CreateDirectoryW(WidePath(path).c_str(), nullptr) == 0 && !IsHostDirectory(path)) {
      DWORD err = GetLastError();
      return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? kPathNotFound
                                                                    : ErrorFromWindows(err);
    }
  }
  return IsHostDirectory(dir) ? kOk : kPathNotFound;
}

// Written in binary, as every file of the program: its CR LF stay CR LF.
int WinHostWriteFile(const std::string& hostPath, const std::string& bytes) {
  std::string path = host_path::Normal(hostPath);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (int e = WinHostMakeDirs(path.substr(0, slash)); e != kOk) return e;
  }
  HANDLE w = OpenHost(path, GENERIC_WRITE, OPEN_ALWAYS);
  if (w == INVALID_HANDLE_VALUE) return LastError();
  int e = SetEndOfFile(w) != 0 ? kOk : LastError();
  size_t done = 0;
  while (e == kOk && done < bytes.size()) {
    DWORD want = static_cast<DWORD>(std::min(bytes.size() - done, kMaxTransfer));
    DWORD put = 0;
    if (WriteFile(w, bytes.data() + done, want, &put, nullptr) == 0) {
      e = LastError();
      break;
    }
    if (put == 0) {
      e = kDiskFull;
      break;
    }
    done += put;
  }
  if (CloseHandle(w) == 0 && e == kOk) e = LastError();
  return e;
}

int64_t WinUnixSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

void WinIdle() { Sleep(2); }

// No views on Windows: the index reads its file instead.
int WinMap(Handle, int64_t, const uint8_t** out) {
  *out = nullptr;
  return 1;
}

int WinUnmap(const uint8_t*, int64_t) { return kOk; }

uint32_t WinMapCuts() { return 0; }

// Shared by both hosts.
constexpr auto WinFindFirst = FindFirstOnHost;
constexpr auto WinFindNext = FindNextOnHost;

// Named entries from the one list, so that an entry added to the table
// cannot shift the rest, nor be left out.
#define KORRIDAN_NATIVE_ENTRY(field, Name, result, parameters) .field = Win##Name,
constexpr Calls kNative = {KORRIDAN_DOS_CALLS(KORRIDAN_NATIVE_ENTRY)};
#undef KORRIDAN_NATIVE_ENTRY

}  // namespace

Calls calls = kNative;

const Calls& NativeCalls() { return kNative; }

}  // namespace dos
