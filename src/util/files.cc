/*
 * Turns the result code of one DOS find-first into a yes or no; the entry found is discarded.
 */
#include "util/files.h"

#include "platform/dos.h"
#include "platform/dos_errors.h"

bool FileExists(const std::string& name) {
  dos::FindState state;
  dos::DirEntry entry;
  int e = dos::FindFirst(name, dos::kAttrAll, &state, &entry);
  return e != dos::kFileNotFound && e != dos::kPathNotFound && e != dos::kInvalidDrive &&
         e != dos::kNoMoreFiles;
}
