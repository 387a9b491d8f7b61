// The commands of korridan-inspect; each answers the tool's exit code.
#pragma once

#include <string>

#include "tools/inspect.h"

int CmdSubboards(const InspectArgs& args);
int CmdMessages(const InspectArgs& args);
int CmdShow(const InspectArgs& args);
int CmdCheck(const InspectArgs& args);
int CmdIndex(const InspectArgs& args);
int CmdForget(const InspectArgs& args);
int CmdPreview(const InspectArgs& args);
int CmdSample(const InspectArgs& args);

// The index side of check and repair, for the combined commands.
// Korridan.DAT of the current directory, when there is one: sound or its
// faults.
int CheckRunIndex();
// Rebuilds a damaged index under the run lock and says what it did.
int RepairRunIndex(const std::string& path);
// repair [FILE]: the index only.
int CmdRepair(const InspectArgs& args);
// check [SUBBOARD]: the message bases, then (without SUBBOARD) the index.
int CmdCheckAll(const InspectArgs& args);
