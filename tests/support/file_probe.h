// Looks at a file from outside the program's own bookkeeping: the handles
// this process still holds on it, and whether another process can lock it.
#pragma once

#include <string>

namespace testing_support {

// How many descriptors of this process refer to the file at `hostPath`.
int OpenHandlesOn(const std::string& hostPath);

// Whether a process of its own, opening the file afresh, can lock every byte
// of it at once (no lock of this process on any part of it stands).
bool OtherProcessCanLockEveryByte(const std::string& dosPath);

}  // namespace testing_support
