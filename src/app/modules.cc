#include "app/modules.h"

#include "fatal/fatal_error.h"
#include "host/host_config.h"
#include "host/user_file.h"
#include "msgbase/message_base.h"
#include "platform/runtime.h"
#include "share/byte_file.h"
#include "share/multitasker.h"

void StartModules() {
  rt::InstallMemoryHandler();
  FatalErrorStartup();
  MultitaskerStartup();
  ShareStartup();
  HostConfigStartup();
  UserFileStartup();
  MessageBaseStartup();
}
