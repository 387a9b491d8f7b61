// What both hosts' native call tables answer alike, written once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace dos::native {

std::string JoinHost(const std::string& dir, const std::string& name);
// The DOS version the host passes for: 7.10.
void Version(int* major, int* minor);
// The device and file number behind a DOS path.
int FileIdOf(const std::string& dosPath, FileId* out);
// The BIOS clock ticks (18.2 a second) since midnight.
uint32_t TicksOfDay(double secondsSinceMidnight);

}  // namespace dos::native
