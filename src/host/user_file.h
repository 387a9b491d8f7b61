// The host's user file USER.SL2: held open while the run posts, closed at
// the end, also from an exit step when the run ends early. None of its
// records is read or written here.
#pragma once

#include "share/shared_file.h"

// Start-up: the file is closed; registers the exit step that closes it.
void UserFileStartup();
// Tests: closed, as before start-up; registers nothing.
void ResetUserFile();

// OpenShared on DataDir + "USER.SL2"; needs a loaded configuration.
bool OpenUserFile();
void CloseUserFile();

SharedFile& UserFile();
