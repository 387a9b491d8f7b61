// Every module of the program as it is before start-up, for tests that run
// module code in one process one after the other.
#pragma once

namespace testing_support {

// An empty exit chain and exit code 0, sharing off and no DOS version
// taken, the multitasker undetected with the native probe and wait method
// 0, nothing of the host configuration, the user file, the active message
// base or the subboard list open or kept, no drive mapped, the index
// mirror on, the console's bytes written as they are. Registers no exit
// step and makes no DOS call but the closes of files a test left open; the
// console capture and the DOS call table are the caller's.
void ResetModuleState();

}  // namespace testing_support
