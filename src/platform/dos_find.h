// Find-first and find-next as DOS answers them, over the host calls of
// `dos::calls` (hostList, hostStatus): the same rules on every host.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace dos {

int FindFirstOnHost(const std::string& pattern, uint8_t attr, FindState* state, DirEntry* out);
int FindNextOnHost(FindState* state, DirEntry* out);

}  // namespace dos
