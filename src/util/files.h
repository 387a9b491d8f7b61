// Questions about files, asked of DOS.
#pragma once

#include <string>

// A DOS find-first for the name with every attribute; false only for
// "file not found", "path not found", "invalid drive" and "no more files".
// An unmapped drive holds nothing, so a search over several directories
// goes on to the next one.
bool FileExists(const std::string& name);
