// The DOS services over the Windows API, on real files: what differs from
// POSIX underneath must not show above the call table.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "platform/dos_windows.h"
#include "platform/drive_map.h"
#include "platform/text_file.h"
#include "support/dos_fixture.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::ScratchDir;
using testing_support::WriteFile;

class WindowsDosTest : public testing_support::DosTest {
 protected:
  void SetAttributes(const std::string& rel, DWORD attr) {
    ASSERT_NE(SetFileAttributesW(dos::WidePath(dir_ / rel).c_str(), attr), 0) << rel;
  }
  // Read-only entries would outlive the scratch directory's removal.
  void TearDown() override {
    for (const std::string& rel : marked_) {
      SetFileAttributesW(dos::WidePath(dir_ / rel).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    DosTest::TearDown();
  }
  void Mark(const std::string& rel, DWORD attr) {
    SetAttributes(rel, attr);
    marked_.push_back(rel);
  }
  ScratchDir dir_;
  std::vector<std::string> marked_;
};

struct Listed {
  std::string name;
  uint8_t attr;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& l) {
  return os << l.name << "/" << static_cast<int>(l.attr);
}

std::vector<Listed> List(const std::string& pattern, uint8_t mask, int* first) {
  std::vector<Listed> out;
  dos::FindState st;
  dos::DirEntry e;
  int r = dos::FindFirst(pattern, mask, &st, &e);
  *first = r;
  while (r == 0) {
    out.push_back({e.name, e.attr});
    r = dos::FindNext(&st, &e);
  }
  return out;
}

// Hidden, system and read-only come from the file system's attributes; a
// name that does not fit 8.3 is not there; the order is that of the
// upper-cased names, whatever order the directory keeps.
TEST_F(WindowsDosTest, FindFirstTakesAttributesFromTheFileSystemAndListsInDosOrder) {
  for (const char* name : {"b.txt", "A.TXT", "plain.txt", "RO.TXT", "HIDDEN.TXT", "SYS.TXT",
                           "LongFileName.text", "SUB/X.TXT"}) {
    WriteFile(dir_ / name, "x");
  }
  Mark("RO.TXT", FILE_ATTRIBUTE_READONLY);
  Mark("HIDDEN.TXT", FILE_ATTRIBUTE_HIDDEN);
  Mark("SYS.TXT", FILE_ATTRIBUTE_SYSTEM);
  constexpr uint8_t kA = dos::kAttrArchive;
  struct Case {
    const char* pattern;
    uint8_t mask;
    std::vector<Listed> want;
  };
  const Case cases[] = {
      {"*.*", 0, {{"A.TXT", kA}, {"B.TXT", kA}, {"PLAIN.TXT", kA},
                  {"RO.TXT", kA | dos::kAttrReadOnly}}},
      {"*.*", dos::kAttrAll,
       {{".", dos::kAttrDirectory}, {"..", dos::kAttrDirectory}, {"A.TXT", kA}, {"B.TXT", kA},
        {"HIDDEN.TXT", kA | dos::kAttrHidden}, {"PLAIN.TXT", kA},
        {"RO.TXT", kA | dos::kAttrReadOnly}, {"SUB", dos::kAttrDirectory},
        {"SYS.TXT", kA | dos::kAttrSystem}}},
      {"?.TXT", 0, {{"A.TXT", kA}, {"B.TXT", kA}}},
      {"hidden.txt", dos::kAttrHidden, {{"HIDDEN.TXT", kA | dos::kAttrHidden}}},
      {"SUB\\*.*", 0, {{"X.TXT", kA}}},
  };
  for (const Case& c : cases) {
    int first = -1;
    EXPECT_EQ(List(c.pattern, c.mask, &first), c.want) << c.pattern << " " << int{c.mask};
    EXPECT_EQ(first, 0) << c.pattern;
  }
  int first = -1;
  EXPECT_TRUE(List("LONGFI*.*", dos::kAttrAll, &first).empty());
  EXPECT_EQ(first, dos::kNoMoreFiles);
  EXPECT_TRUE(List("hidden.txt", 0, &first).empty());
  EXPECT_EQ(first, dos::kFileNotFound);

  // A listing searched by a walk says the same of what its listing tells.
  dos::DirListing listing;
  ASSERT_EQ(dos::ListDirectory("", &listing), dos::kOk);
  std::vector<dos::DirEntry> found;
  ASSERT_EQ(dos::SearchListing(listing, "*.TXT", dos::kAttrHidden | dos::kAttrSystem, &found),
            dos::kOk);
  std::vector<Listed> got;
  for (const dos::DirEntry& e : found) got.push_back({e.name, e.attr});
  EXPECT_EQ(got, (std::vector<Listed>{{"A.TXT", kA}, {"B.TXT", kA},
                                      {"HIDDEN.TXT", kA | dos::kAttrHidden}, {"PLAIN.TXT", kA},
                                      {"RO.TXT", kA}, {"SYS.TXT", kA | dos::kAttrSystem}}));
}

// Names beyond ASCII are the code page's characters on the host: listed,
// opened and created as their bytes; a name with a character outside the
// code page is no DOS name, as a long name is none.
TEST_F(WindowsDosTest, HostNamesAreTheirCodePage437Bytes) {
  auto make = [this](const std::wstring& name, const std::string& bytes) {
    HANDLE h = CreateFileW((dos::WidePath(dir_.path()) + L"\\" + name).c_str(), GENERIC_WRITE, 0,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
  };
  make(L"\u00fcBER.ZIP", "uber");
  make(L"\u00c4\u00c4\u00c4\u00c4\u00c4.TIC", "a");
  make(L"M\u00dcLL.TIC", "m");
  make(L"\u4e2d.TIC", "z");       // no form in the code page
  make(L"\u03b2ETA.TXT", "beta");  // its look-alike there is the sharp s
  int first = -1;
  EXPECT_EQ(List("*.*", 0, &first),
            (std::vector<Listed>{{"M\x9A" "LL.TIC", dos::kAttrArchive},
                                 {"\x81" "BER.ZIP", dos::kAttrArchive},
                                 {"\x8E\x8E\x8E\x8E\x8E.TIC", dos::kAttrArchive}}));
  dos::DirListing listing;
  ASSERT_EQ(dos::ListDirectory("", &listing), dos::kOk);
  std::vector<dos::DirEntry> found;
  ASSERT_EQ(dos::SearchListing(listing, "*.TIC", 0, &found), dos::kOk);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].hostName, "\x8E\x8E\x8E\x8E\x8E.TIC");

  dos::Handle h = dos::kNoHandle;
  ASSERT_EQ(dos::Open("\x81" "ber.zip", dos::Access::kReadOnly, &h), 0);
  char buf[8] = {};
  size_t got = 0;
  EXPECT_EQ(dos::Read(h, 0, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "uber");
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_EQ(dos::Open("\xE1" "ETA.TXT", dos::Access::kReadOnly, &h), dos::kFileNotFound);
  ASSERT_EQ(dos::Create("N\x84HE.TXT", &h), 0);
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_NE(GetFileAttributesW((dos::WidePath(dir_.path()) + L"\\N\u00e4HE.TXT").c_str()),
            INVALID_FILE_ATTRIBUTES);

  // A current directory without a DOS name still holds files DOS can open.
  std::wstring odd = dos::WidePath(dir_.path()) + L"\\\u4e2d\u00fc";
  ASSERT_NE(CreateDirectoryW(odd.c_str(), nullptr), 0);
  ASSERT_NE(SetCurrentDirectoryW(odd.c_str()), 0);
  std::string cwd;
  EXPECT_EQ(dos::calls.hostCurrentDir(&cwd), 0);
  EXPECT_TRUE(cwd.ends_with("\\\x01\xE4\xB8\xAD\x81")) << cwd;
  dos::ForgetListings();
  ASSERT_EQ(dos::Create("IN.TXT", &h), 0);
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_NE(GetFileAttributesW((odd + L"\\IN.TXT").c_str()), INVALID_FILE_ATTRIBUTES);
  SetCurrentDirectoryW(dos::WidePath(dir_.path()).c_str());
  dos::ForgetListings();
}

// The program's form of a Windows name and back: the code page's own
// characters as their bytes, every other one (a look-alike, a character
// beyond the plane, a surrogate alone) escaped so that it comes back.
TEST(WindowsHostForm, TheCodePagesCharactersAreTheirBytesAndEveryNameComesBack) {
  struct Case {
    std::wstring wide;
    std::string host;
  };
  const Case cases[] = {
      {L"C:\\BBS\\\u00fcBER.ZIP", "C:\\BBS\\\x81" "BER.ZIP"},
      {L"\u2554\u2550\u00a0", "\xC9\xCD\xFF"},
      {L"\u03b2", "\x01\xCE\xB2"},
      {L"\u4e2d.TIC", "\x01\xE4\xB8\xAD.TIC"},
      {L"\U0001F600", "\x01\xF0\x9F\x98\x80"},
      {std::wstring(1, static_cast<wchar_t>(0xD800)), "\x01\xED\xA0\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::HostFromWide(c.wide.data(), c.wide.size()), c.host);
    EXPECT_TRUE(dos::WidePath(c.host) == c.wide) << c.host;
  }
  for (int b = 128; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    std::wstring wide = dos::WidePath(byte);
    EXPECT_EQ(dos::HostFromWide(wide.data(), wide.size()), byte) << b;
  }
  // A byte 1 that begins no sequence is itself.
  EXPECT_TRUE(dos::WidePath("\x01" "A") == L"\u0001A");
  EXPECT_EQ(dos::BytesShown("C:/\x01\xE4\xB8\xAD/\x81.TXT"), "C:/\xE4\xB8\xAD/\x81.TXT");
  // A log line: its UTF-8 kept, a host path's characters put into UTF-8.
  EXPECT_EQ(dos::Utf8Shown("M\xC3\x9CLL.ZIP in C:\\J\x81rgen\\\x01\xE4\xB8\xAD"),
            "M\xC3\x9CLL.ZIP in C:\\J\xC3\xBCrgen\\\xE4\xB8\xAD");
  // What the sysop wrote: UTF-8 where it is UTF-8, else code page 437.
  EXPECT_EQ(dos::HostFromText("C:\\J\xC3\xBCrgen"), "C:\\J\x81rgen");
  EXPECT_EQ(dos::HostFromText("C:\\J\x81rgen"), "C:\\J\x81rgen");
  EXPECT_EQ(dos::HostFromText("C:\\\xE4\xB8\xAD"), "C:\\\x01\xE4\xB8\xAD");
  EXPECT_EQ(dos::HostFromText("C:\\BBS"), "C:\\BBS");
}

// A file from before 1970, which Windows' C library gives no local time,
// lists with the earliest DOS date rather than with whatever was in memory.
TEST_F(WindowsDosTest, AFileFromBefore1970ListsWithTheEarliestDosDate) {
  WriteFile(dir_ / "OLD.TXT", "x");
  HANDLE h = CreateFileW(dos::WidePath(dir_ / "OLD.TXT").c_str(), FILE_WRITE_ATTRIBUTES, 0,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // 1960-01-01 in 100-nanosecond steps since 1601.
  uint64_t steps = 116444736000000000ull - 3156192000000000ull;
  FILETIME ft{static_cast<DWORD>(steps & 0xFFFFFFFFu), static_cast<DWORD>(steps >> 32)};
  ASSERT_NE(SetFileTime(h, nullptr, nullptr, &ft), 0);
  CloseHandle(h);
  dos::FindState st;
  dos::DirEntry e;
  ASSERT_EQ(dos::FindFirst("OLD.TXT", 0, &st, &e), 0);
  EXPECT_EQ(e.date, (1 << 5) | 1);
  EXPECT_EQ(e.time, 0);
}

// A range that another handle holds is refused at once with 33, whether
// the handles are this process's or another node's; unlocked, it is free.
TEST_F(WindowsDosTest, ByteRangeLocksOfAnotherHandleAreRefusedAtOnce) {
  WriteFile(dir_ / "BASE.DAT", std::string(100, 'x'));
  dos::Handle a = dos::kNoHandle, b = dos::kNoHandle;
  ASSERT_EQ(dos::Open("BASE.DAT", dos::Access::kReadWrite, &a), 0);
  ASSERT_EQ(dos::Open("base.dat", dos::Access::kReadWrite, &b), 0);
  constexpr int64_t kFar = int64_t{1} << 62;  // beyond the data, as the run lock is
  ASSERT_EQ(dos::LockRange(a, dos::LockMode::kLock, 10, 10), 0);
  ASSERT_EQ(dos::LockRange(a, dos::LockMode::kLock, kFar, 1), 0);
  EXPECT_EQ(dos::LockRange(b, dos::LockMode::kLock, 15, 1), dos::kLockViolation);
  EXPECT_EQ(dos::LockRange(b, dos::LockMode::kLock, 0, 100), dos::kLockViolation);
  EXPECT_EQ(dos::LockRange(b, dos::LockMode::kLock, kFar, 1), dos::kLockViolation);
  EXPECT_EQ(dos::LockRange(b, dos::LockMode::kLock, 20, 5), 0) << "next to the range";
  // Reads and writes are not barred by the lock of another handle here.
  size_t done = 0;
  char c = 0;
  EXPECT_EQ(dos::Read(b, 0, &c, 1, &done), 0);
  ASSERT_EQ(dos::LockRange(a, dos::LockMode::kUnlock, 10, 10), 0);
  EXPECT_EQ(dos::LockRange(b, dos::LockMode::kLock, 15, 1), 0);
  EXPECT_EQ(dos::LockRange(a, dos::LockMode::kUnlock, 50, 1), 0) << "never locked";
  // Closing a handle gives up its locks.
  ASSERT_EQ(dos::Close(a), 0);
  dos::Handle c2 = dos::kNoHandle;
  ASSERT_EQ(dos::Open("BASE.DAT", dos::Access::kReadWrite, &c2), 0);
  EXPECT_EQ(dos::LockRange(c2, dos::LockMode::kLock, kFar, 1), 0);
  EXPECT_EQ(dos::Close(c2), 0);
  EXPECT_EQ(dos::Close(b), 0);
  EXPECT_EQ(dos::Close(b), dos::kInvalidHandle);
}

// Positioned transfers: a write past the end grows the file, a read comes
// up short only at the end, and CR LF written stays CR LF.
TEST_F(WindowsDosTest, PositionedTransfersAreBinary) {
  dos::Handle h = dos::kNoHandle;
  ASSERT_EQ(dos::Create("korridan.$$$", &h), 0);
  size_t done = 0;
  ASSERT_EQ(dos::Write(h, 5000, "ab\r\n\n", 5, &done), 0);
  EXPECT_EQ(done, 5u);
  int64_t size = 0;
  ASSERT_EQ(dos::FileSize(h, &size), 0);
  EXPECT_EQ(size, 5005);
  char buf[16] = {};
  ASSERT_EQ(dos::Read(h, 5001, buf, sizeof buf, &done), 0);
  EXPECT_EQ(std::string(buf, done), "b\r\n\n");
  ASSERT_EQ(dos::Read(h, 9000, buf, sizeof buf, &done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(dos::Read(h, -1, buf, 1, &done), 25);
  ASSERT_EQ(dos::Commit(h), 0);
  ASSERT_EQ(dos::Close(h), 0);
  EXPECT_EQ(testing_support::ReadFile(dir_ / "korridan.$$$").substr(5000), "ab\r\n\n");
  ASSERT_EQ(dos::Open("korridan.$$$", dos::Access::kReadOnly, &h), 0);
  EXPECT_EQ(dos::Commit(h), 0) << "a read-only handle, as on POSIX";
  EXPECT_EQ(dos::Write(h, 0, "x", 1, &done), dos::kAccessDenied);
  ASSERT_EQ(dos::Close(h), 0);
  EXPECT_EQ(dos::Commit(h), dos::kInvalidHandle);

  dos::TextWriter w;
  ASSERT_EQ(w.Create("LINES.TXT"), 0);
  ASSERT_EQ(w.WriteLine("one"), 0);
  ASSERT_EQ(w.Close(), 0);
  EXPECT_EQ(testing_support::ReadFile(dir_ / "LINES.TXT"), "one\r\n");

  // Create cuts an existing file to nothing and keeps what marks it hidden.
  Mark("LINES.TXT", FILE_ATTRIBUTE_HIDDEN);
  ASSERT_EQ(dos::Create("LINES.TXT", &h), 0);
  ASSERT_EQ(dos::FileSize(h, &size), 0);
  EXPECT_EQ(size, 0);
  ASSERT_EQ(dos::Close(h), 0);
  EXPECT_EQ(dos::CreateNew("LINES.TXT", &h), dos::kFileExists);
}

// A repair renames its rebuilt file over one that another handle holds
// open: the name leads to the new bytes, the open handle keeps the old,
// and no other name is left behind.
TEST_F(WindowsDosTest, RenameReplacesAFileThatAnotherHandleHasOpen) {
  WriteFile(dir_ / "INDEX.DAT", "old");
  WriteFile(dir_ / "INDEX.NEW", "new!");
  dos::Handle h = dos::kNoHandle;
  ASSERT_EQ(dos::Open("INDEX.DAT", dos::Access::kReadWrite, &h), 0);
  ASSERT_EQ(dos::LockRange(h, dos::LockMode::kLock, 0, 1), 0);
  ASSERT_EQ(dos::Rename("INDEX.NEW", "INDEX.DAT"), 0);
  EXPECT_EQ(testing_support::ReadFile(dir_ / "INDEX.DAT"), "new!");
  char buf[8] = {};
  size_t done = 0;
  ASSERT_EQ(dos::Read(h, 0, buf, sizeof buf, &done), 0);
  EXPECT_EQ(std::string(buf, done), "old");
  ASSERT_EQ(dos::Close(h), 0);
  std::vector<std::string> names;
  ASSERT_EQ(dos::calls.hostList(dir_.path(), &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"INDEX.DAT"});
  EXPECT_EQ(dos::Rename("MISSING.NEW", "INDEX.DAT"), dos::kFileNotFound);

  // Twice over files that stay open: each rename finds a name aside.
  std::vector<dos::Handle> open;
  for (const char* bytes : {"second", "third"}) {
    ASSERT_EQ(dos::Open("INDEX.DAT", dos::Access::kReadOnly, &h), 0);
    open.push_back(h);
    WriteFile(dir_ / "INDEX.NEW", bytes);
    ASSERT_EQ(dos::Rename("INDEX.NEW", "INDEX.DAT"), 0) << bytes;
    EXPECT_EQ(testing_support::ReadFile(dir_ / "INDEX.DAT"), bytes);
  }
  for (dos::Handle o : open) EXPECT_EQ(dos::Close(o), 0);
}

// A drive that no DRIVE line maps is the Windows drive of that letter; a
// mapped one leads into its directory; names match without case.
TEST_F(WindowsDosTest, DriveLettersMeanThemselvesUnlessMapped) {
  WriteFile(dir_ / "Bbs/Config.SL2", "x");
  std::string host;
  std::string root = dir_.path().substr(0, 3);  // "C:\" of the scratch directory
  std::string below = dir_.path().substr(3);
  ASSERT_EQ(dos::ResolvePath(root + below + "\\BBS\\CONFIG.SL2", &host), 0);
  dos::HostStatus st;
  EXPECT_EQ(dos::calls.hostStatus(host, &st), 0) << host;
  EXPECT_EQ(dos::ResolvePath("Q:\\NOWHERE\\FILE", &host), dos::kPathNotFound);

  dos::MapDrive('C', dir_.path());
  bool missing = true;
  ASSERT_EQ(dos::ResolvePath("c:\\bbs\\config.sl2", &host, &missing, &st), 0);
  EXPECT_FALSE(missing);
  EXPECT_TRUE(st.isRegular);
  ASSERT_EQ(dos::ResolvePath("C:\\BBS\\NEW.DAT", &host, &missing), 0);
  EXPECT_TRUE(missing);
  dos::Handle h = dos::kNoHandle;
  ASSERT_EQ(dos::Open("C:\\BBS\\CONFIG.SL2", dos::Access::kReadOnly, &h), 0);
  EXPECT_EQ(dos::Close(h), 0);
  // The scratch directory lies on the mapped C:, whatever its own drive.
  EXPECT_EQ(dos::CurrentDrive(), 2);
  dos::ClearDriveMap();
  EXPECT_EQ(dos::CurrentDrive(), root[0] - 'A');
}

// Two paths to one directory have one identity, which is what the walk's
// loop check compares.
TEST_F(WindowsDosTest, FileIdentityIsTheVolumeAndTheFileIndex) {
  testing_support::MakeDirs(dir_ / "A/B");
  dos::FileId a, again, b;
  ASSERT_EQ(dos::GetFileId("A", &a), 0);
  ASSERT_EQ(dos::GetFileId("a\\b\\..", &again), 0);
  ASSERT_EQ(dos::GetFileId("A\\B", &b), 0);
  EXPECT_EQ(a, again);
  EXPECT_FALSE(a == b);
  EXPECT_NE(a.inode, 0u);
  bool same = false;
  WriteFile(dir_ / "A/F.DAT", "x");
  dos::Handle h = dos::kNoHandle;
  ASSERT_EQ(dos::Open("A\\F.DAT", dos::Access::kReadOnly, &h), 0);
  ASSERT_EQ(dos::SameFile(h, "a\\f.dat", &same), 0);
  EXPECT_TRUE(same);
  ASSERT_EQ(dos::SameFile(h, "A\\B", &same), 0);
  EXPECT_FALSE(same);
  EXPECT_EQ(dos::Close(h), 0);
}

// A junction or directory link is a link: the listing leaves its kind to
// a status, and the status follows it to the identity of what it leads
// to, so that a loop through it is seen. Skipped where the host cannot
// make one.
TEST_F(WindowsDosTest, ALinkToADirectoryHasTheIdentityOfItsTarget) {
  testing_support::MakeDirs(dir_ / "A/B");
  std::wstring target = dos::WidePath(dir_ / "A");
  std::wstring link = dos::WidePath(dir_ / "A/B/LOOP");
  for (wchar_t& c : target) c = c == L'/' ? L'\\' : c;
  for (wchar_t& c : link) c = c == L'/' ? L'\\' : c;
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */) == 0) {
    GTEST_SKIP() << "no directory link here (error " << GetLastError() << ")";
  }
  std::vector<dos::HostEntry> entries;
  ASSERT_EQ(dos::calls.hostListKinds(dir_ / "A/B", &entries), 0);
  // Wine 8 answers success and lists nothing.
  if (entries.empty()) GTEST_SKIP() << "the link made is not listed here";
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, dos::HostKind::kUnknown);
  dos::FileId a, loop;
  ASSERT_EQ(dos::GetFileId("A", &a), 0);
  ASSERT_EQ(dos::GetFileId("A\\B\\LOOP", &loop), 0);
  EXPECT_EQ(a, loop);
  RemoveDirectoryW(link.c_str());
}

// Every Windows error reads as a DOS code the program names; none as one
// of the exit codes of its own or beyond a byte.
TEST(WindowsErrors, EveryErrorMapsToANamedDosCode) {
  const std::set<int> named = {1,  2,  3,  4,  5,  6,  8,  15, 18,  19,
                               31, 32, 33, 36, 80, 100, 101};
  for (uint32_t err = 0; err < 20000; ++err) {
    int code = dos::ErrorFromWindows(err);
    EXPECT_TRUE(named.count(code) == 1) << err << " -> " << code;
  }
  EXPECT_EQ(dos::ErrorFromWindows(0xFFFFFFFFu), dos::kGeneralFailure);
  struct Pin {
    uint32_t err;
    int code;
  };
  const Pin pins[] = {
      {ERROR_FILE_NOT_FOUND, 2},  {ERROR_PATH_NOT_FOUND, 3},   {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 32}, {ERROR_LOCK_VIOLATION, 33}, {ERROR_DISK_FULL, 101},
      {ERROR_HANDLE_DISK_FULL, 101}, {ERROR_FILE_EXISTS, 80},  {ERROR_ALREADY_EXISTS, 80},
      {ERROR_NETNAME_DELETED, 31},   {ERROR_HANDLE_EOF, 100},   {ERROR_NOT_ENOUGH_MEMORY, 8},
  };
  for (const Pin& p : pins) EXPECT_EQ(dos::ErrorFromWindows(p.err), p.code) << p.err;
}

}  // namespace
