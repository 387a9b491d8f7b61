#include "host/user_file.h"

#include "host/host_config.h"
#include "platform/runtime.h"

namespace {

SharedFile userFile;
rt::ExitStep displacedStep = nullptr;

// A run that ends in the middle of posting still closes the file and
// releases any lock on it.
void UserFileExit() {
  rt::SetExitStep(displacedStep);
  if (userFile.isOpen) CloseUserFile();
}

}  // namespace

void UserFileStartup() {
  InitSharedFile(userFile);
  // A second start-up keeps the step it registered first.
  if (rt::GetExitStep() != &UserFileExit) {
    displacedStep = rt::GetExitStep();
    rt::SetExitStep(&UserFileExit);
  }
}

bool OpenUserFile() {
  userFile.file.path = HostConfig().DataDir + "USER.SL2";
  return OpenShared(userFile);
}

void CloseUserFile() { CloseShared(userFile); }

SharedFile& UserFile() { return userFile; }
