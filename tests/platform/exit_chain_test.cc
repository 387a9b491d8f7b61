#include <gtest/gtest.h>

#include <string>

#include "platform/runtime.h"
#include "support/dos_fixture.h"
#include "support/run_end.h"

namespace {

std::string order;
void StepA() { order += "A"; }
void StepB() { order += "B"; }
void StepC() { order += "C"; }
// Ends the run again from inside the chain.
void StoppingStep() {
  // Noted before Halt, since nothing after that call in this step is counted on to run.
  order += "S";
  rt::Halt(2);
}

class RtExitChain : public testing_support::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    order.clear();
  }
};

TEST_F(RtExitChain, StepsRunLastAddedFirstAndASecondAddIsRefused) {
  EXPECT_TRUE(rt::AddExitStep(&StepA));
  EXPECT_TRUE(rt::AddExitStep(&StepB));
  // A module started twice: its step stays where it was, once.
  EXPECT_FALSE(rt::AddExitStep(&StepA));
  EXPECT_FALSE(rt::AddExitStep(&StepB));
  EXPECT_TRUE(rt::AddExitStep(&StepC));
  auto end = testing_support::ExpectRunEnd([] { rt::Halt(0); });
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(order, "CBA");
  EXPECT_TRUE(rt::ExitChainEmpty());
}

// A step with a context appends its context's letter.
void Tell(void* context) { order += *static_cast<const char*>(context); }

// One step function over two values is two steps; each is refused a second
// time and taken out on its own.
TEST_F(RtExitChain, AStepWithAContextIsOneStepPerContext) {
  char x = 'X';
  char y = 'Y';
  char z = 'Z';
  EXPECT_TRUE(rt::AddExitStep(&Tell, &x));
  EXPECT_TRUE(rt::AddExitStep(&Tell, &y));
  EXPECT_FALSE(rt::AddExitStep(&Tell, &x));
  EXPECT_TRUE(rt::InExitChain(&Tell, &y));
  EXPECT_FALSE(rt::InExitChain(&Tell, &z));
  EXPECT_TRUE(rt::AddExitStep(&Tell, &z));
  rt::RemoveExitStep(&Tell, &y);
  EXPECT_FALSE(rt::InExitChain(&Tell, &y));
  EXPECT_TRUE(rt::InExitChain(&Tell, &x));
  EXPECT_TRUE(rt::AddExitStep(&StepA));
  auto end = testing_support::ExpectRunEnd([] { rt::Halt(0); });
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(order, "AZX");
  EXPECT_TRUE(rt::ExitChainEmpty());
}

TEST_F(RtExitChain, AStopInsideAStepGoesOnWithTheRest) {
  rt::AddExitStep(&StepA);
  rt::AddExitStep(&StoppingStep);
  rt::AddExitStep(&StepB);
  auto end = testing_support::ExpectRunEnd([] { rt::Halt(0); });
  // The step's Halt(2) replaces the code 0 that began the end, and A still runs after it.
  EXPECT_EQ(end.code, 2);
  EXPECT_EQ(order, "BSA");
}

TEST_F(RtExitChain, ARemovedStepDoesNotRunAndMayBeAddedAgain) {
  rt::AddExitStep(&StepA);
  rt::AddExitStep(&StepB);
  rt::AddExitStep(&StepC);
  rt::RemoveExitStep(&StepB);
  EXPECT_FALSE(rt::InExitChain(&StepB));
  rt::RemoveExitStep(&StepB);  // not in the chain: nothing happens
  // Added anew, B counts as the latest: the chain A, C, B runs as BCA.
  EXPECT_TRUE(rt::AddExitStep(&StepB));
  auto end = testing_support::ExpectRunEnd([] { rt::RunError(100); });
  EXPECT_TRUE(end.runtimeError);
  EXPECT_EQ(order, "BCA");
}

TEST_F(RtExitChain, ALastStepRunsAfterEveryOtherAddedBeforeOrAfterIt) {
  rt::AddExitStep(&StepA);
  // Added second, C would run between B and A as an ordinary step (BCA); as a last step it gives
  // BAC.
  EXPECT_TRUE(rt::AddLastExitStep(&StepC));
  EXPECT_FALSE(rt::AddLastExitStep(&StepC));
  EXPECT_FALSE(rt::AddExitStep(&StepC));
  rt::AddExitStep(&StepB);
  auto end = testing_support::ExpectRunEnd([] { rt::Halt(0); });
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(order, "BAC");
}

}  // namespace
