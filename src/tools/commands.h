// The commands of korridan-inspect; each answers the tool's exit code.
#pragma once

#include "tools/inspect.h"

int CmdSubboards(const InspectArgs& args);
int CmdMessages(const InspectArgs& args);
int CmdShow(const InspectArgs& args);
int CmdCheck(const InspectArgs& args);
int CmdRepair(const InspectArgs& args);
int CmdIndex(const InspectArgs& args);
int CmdForget(const InspectArgs& args);
int CmdPreview(const InspectArgs& args);
int CmdSample(const InspectArgs& args);
