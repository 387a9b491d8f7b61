/*
 * Brings up what a run rests on; the memory handler and unmapped-drive report go in first, to be
 * in place while the modules start.
 */
#include "app/modules.h"

#include "app/config.h"
#include "fatal/fatal_error.h"
#include "host/host_config.h"
#include "host/user_file.h"
#include "msgbase/message_base.h"
#include "platform/drive_map.h"
#include "platform/runtime.h"
#include "share/byte_file.h"
#include "share/multitasker.h"

void StartModules() {
  rt::InstallMemoryHandler();
  dos::SetUnmappedDriveReport(&NoteUnmappedDrive);
  FatalErrorStartup();
  MultitaskerStartup();
  ShareStartup();
  HostConfigStartup();
  UserFileStartup();
  MessageBaseStartup();
}
