#include "support/module_state.h"

#include "host/host_config.h"
#include "host/subboards.h"
#include "index/index_mirror.h"
#include "host/user_file.h"
#include "msgbase/message_base.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "platform/run_log.h"
#include "platform/runtime.h"
#include "share/byte_file.h"
#include "share/multitasker.h"

namespace testing_support {

void ResetModuleState() {
  // Nothing left behind may run at a later test's end of the run.
  rt::ResetExitChain();
  // Off before the closes: a lock a test left held is then given up by the
  // close alone, without a DOS lock call that could end the run.
  ResetShare();
  CloseMessageBase(ActiveBase());
  ResetUserFile();
  ResetHostConfig();
  FreeSubboards();
  ResetMultitasker();
  dos::ClearDriveMap();
  index_file::SetMirrorEnabled(true);
  console::SetUtf8Output(false);
  run_log::Reset();
  console::SetQuiet(false);
}

}  // namespace testing_support
