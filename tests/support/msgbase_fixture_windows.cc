#include "platform/dos.h"
#include "support/msgbase_fixture.h"

namespace testing_support {

// Windows' byte-range locks belong to the handle: a second handle of this
// process meets a lock as another node's handle would.
bool OtherProcessCanLock(const std::string& dosPath) {
  dos::Handle h = dos::kNoHandle;
  int rc = dos::Open(dosPath, dos::Access::kReadWrite, &h);
  if (rc == 0) rc = dos::LockRange(h, dos::LockMode::kLock, 0, 12);
  if (h != dos::kNoHandle) dos::Close(h);
  return rc == 0;
}

}  // namespace testing_support
