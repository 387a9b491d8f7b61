/*
 * Feeds FileExists one find-first result code at a time through a fake call and checks the yes or
 * no it gives back.
 */
#include "util/files.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/dos.h"
#include "platform/dos_errors.h"
#include "support/dos_fixture.h"

namespace {

class FileExistsTest : public testing_support::DosTest {};

// What a find-first answers decides; an unmapped drive holds nothing.
TEST_F(FileExistsTest, NotThereOnlyForMissingNamesPathsAndDrives) {
  // Being static, it is usable in the lambda without a capture, so the lambda can still convert to
  // a plain function pointer.
  static int answer;
  dos::calls.findFirst = [](const std::string&, uint8_t, dos::FindState*, dos::DirEntry*) {
    return answer;
  };
  // Access denied and general failure read as existing, since neither says the name is absent.
  const std::pair<int, bool> cases[] = {
      {dos::kOk, true},           {dos::kFileNotFound, false}, {dos::kPathNotFound, false},
      {dos::kInvalidDrive, false}, {dos::kNoMoreFiles, false},  {dos::kAccessDenied, true},
      {dos::kGeneralFailure, true},
  };
  for (const auto& [code, exists] : cases) {
    answer = code;
    EXPECT_EQ(FileExists("X:\\OUT\\FILE.ZIP"), exists) << code;
  }
}

}  // namespace
