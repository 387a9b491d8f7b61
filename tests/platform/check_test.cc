// A precondition a header states holds in every build the tests use: a
// broken one ends the process and names the condition and its place.
#include <gtest/gtest.h>

#include "msgbase/message_text.h"
#include "platform/check.h"
#include "platform/cp437.h"

namespace {

TEST(CheckDeathTest, AFailedCheckNamesItsConditionAndPlaceAndAborts) {
  int bucket = 1024;
  EXPECT_DEATH(KORRIDAN_CHECK(bucket < 1024),
               "korridan: internal check failed at .*check_test\\.cc:.*: bucket < 1024");
  KORRIDAN_CHECK(bucket == 1024);  // a check that holds does nothing
}

// Checks at the program's own preconditions are compiled in, also where
// NDEBUG takes assert() away.
TEST(CheckDeathTest, StatedPreconditionsAreCheckedInThisBuild) {
  EXPECT_DEATH(cp437::HighCharacter(65), "byte >= 128");
  auto text = std::make_unique<MessageText>();
  for (int i = 0; i < MaxTextLines; ++i) AddLine(*text, "x");
  EXPECT_DEATH(AddLine(*text, "one too many"), "lineCount < MaxTextLines");
}

}  // namespace
