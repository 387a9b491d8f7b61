#include "host/user_file.h"

#include "host/host_config.h"
#include "host/open_problem.h"
#include "platform/runtime.h"

namespace {

SharedFile userFile;

// A run that ends in the middle of posting still closes the file and
// releases any lock on it.
void UserFileExit() {
  if (userFile.isOpen) CloseUserFile();
}

}  // namespace

void UserFileStartup() {
  // A second start-up closes the file (and gives up its lock) rather than
  // forget it.
  ResetUserFile();
  rt::AddExitStep(&UserFileExit);
}

void ResetUserFile() {
  CloseUserFile();
  InitSharedFile(userFile);
}

bool OpenUserFile() {
  userFile.file.path = HostConfig().DataDir + "USER.SL2";
  rt::AboutFile about(userFile.file.path);
  if (OpenShared(userFile)) return true;
  // Any record length: none of its records is read here.
  SetHostFailure("USER.SL2", userFile.file.path + " did not open: " +
                                 RecordFileProblem(userFile.file.path, 0, 0));
  return false;
}

void CloseUserFile() { CloseShared(userFile); }

SharedFile& UserFile() { return userFile; }
