#include <windows.h>

#include "platform/dos.h"
#include "platform/dos_windows.h"
#include "support/file_probe.h"

namespace testing_support {

namespace {

bool IdentityOf(HANDLE h, DWORD* volume, ULONGLONG* index) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info) == 0) return false;
  *volume = info.dwVolumeSerialNumber;
  *index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

// Windows keeps no list to read, so every handle value a process of this
// size can hold is asked what it has open.
int OpenHandlesOn(const std::string& hostPath) {
  HANDLE probe = CreateFileW(dos::WidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return 0;
  DWORD volume = 0;
  ULONGLONG index = 0;
  bool known = IdentityOf(probe, &volume, &index);
  CloseHandle(probe);
  if (!known) return 0;
  int count = 0;
  for (uintptr_t value = 4; value < (1u << 16); value += 4) {
    DWORD v = 0;
    ULONGLONG i = 0;
    if (GetFileType(reinterpret_cast<HANDLE>(value)) != FILE_TYPE_DISK) continue;
    if (IdentityOf(reinterpret_cast<HANDLE>(value), &v, &i) && v == volume && i == index) ++count;
  }
  return count;
}

// A lock of another handle refuses as one of another process does.
bool OtherProcessCanLockEveryByte(const std::string& dosPath) {
  dos::Handle h = dos::kNoHandle;
  int rc = dos::Open(dosPath, dos::Access::kReadWrite, &h);
  int64_t size = 0;
  if (rc == 0) rc = dos::FileSize(h, &size);
  if (rc == 0) rc = dos::LockRange(h, dos::LockMode::kLock, 0, size > 0 ? size : 1);
  if (h != dos::kNoHandle) dos::Close(h);
  return rc == 0;
}

}  // namespace testing_support
