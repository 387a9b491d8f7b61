/*
 * Answers the sample command with an error and the fault code.
 */
#include "tools/commands.h"

int CmdSample(const InspectArgs&) {
  InspectError("sample: not built yet");
  return kInspectFault;
}
