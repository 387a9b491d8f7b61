// The commands of korridan-inspect; each answers the tool's exit code.
#pragma once

#include <cstddef>

#include "tools/inspect/inspect.h"

int CmdSubboards(const InspectArgs& args);
int CmdMessages(const InspectArgs& args);
int CmdShow(const InspectArgs& args);
int CmdCheck(const InspectArgs& args);
int CmdRepair(const InspectArgs& args);
int CmdIndex(const InspectArgs& args);
int CmdForget(const InspectArgs& args);
int CmdPreview(const InspectArgs& args);
int CmdSample(const InspectArgs& args);
int CmdPending(const InspectArgs& args);

// The index side of check and repair, for the combined commands: both
// work on args.indexPath, say so when there is none there, and answer the
// number of faults they leave.
// Prints whether the index is sound, or its faults.
size_t CheckRunIndex(const InspectArgs& args);
// Rebuilds a damaged index under the run lock and says what it did;
// *busy when another run kept the lock through the whole wait.
size_t RepairRunIndex(const InspectArgs& args, bool* busy);
// Rebuilds a damaged Korridan.PND beside indexPath from what it still holds
// under that index's run lock and names what is lost; the faults it leaves.
size_t RepairPendingFile(const std::string& indexPath);
// check [SUBBOARD]: the message bases, then (without SUBBOARD) the index.
int CmdCheckAll(const InspectArgs& args);
