/*
 * Checks the simulated permission prompts: how a status and a prompt's answer are read from the
 * world's JSON, and how an answer arrives later. answerAfter stores the new status in the world
 * and runs a callback once the virtual delay has passed. The tests move that clock by waiting on a
 * semaphore or running the run loop, which is why they can compare times exactly.
 */
#include "platform/dispatch.h"
#include "platform/sim/permission.h"
#include "platform/sim/world.h"
#include "tests/support/world_fixture.h"

#include <thread>

namespace {

using PermissionPrompt = WorldTest;

// A name's position is its raw value, so "authorized" and 3 mean the same.
constexpr const char* names[] = {"notDetermined", "restricted", "denied", "authorized"};
// Passed as the fallback for values that are neither a name nor a valid index; it equals the index
// of "denied".
constexpr int refused = 2;

TEST_F(PermissionPrompt, StatusIsANameOrARawValueAndAnythingElseIsRefused) {
  struct Case {
    Json value;
    int status;
  };
  const Case cases[] = {
      {"notDetermined", 0}, {"authorized", 3}, {"restricted", 1},       {3, 3},          {0, 0},
      {4, refused},         {-1, refused},     {"Authorized", refused}, {true, refused}, {2.5, refused},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::permission::status(&c.value, names, refused), c.status) << c.value;
  EXPECT_EQ(sim::permission::status(nullptr, names, refused), 0);  // absent: not determined
}

TEST_F(PermissionPrompt, NoAnswerMeansTheUserNeverAnswers) {
  const Json open = {{"after", 3}};
  EXPECT_FALSE(sim::permission::promptAnswer(nullptr));
  // A delay without an "answer" member still counts as no answer.
  EXPECT_FALSE(sim::permission::promptAnswer(&open));
  const Json badDelay = {{"answer", true}, {"after", -4}};
  auto answer = sim::permission::promptAnswer(&badDelay);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->after, 0);  // a delay that is no number of seconds answers at once
}

TEST_F(PermissionPrompt, AnswerArrivesAfterVirtualSecondsOnAThreadOfItsOwnAndIsKept) {
  useWorld({{"contacts", {{"authorization", "notDetermined"}}}});
  const double start = dispatch::now();
  dispatch::Semaphore answered;
  std::thread::id on;
  sim::permission::answerAfter(12.5, "contacts", "authorization", "authorized", [&] {
    on = std::this_thread::get_id();
    answered.signal();
  });
  // Twelve seconds stop half a second short of 12.5. The next wait allows up to 13, but the clock
  // stands at 12.5 when the answer wakes it.
  EXPECT_FALSE(answered.wait(12));
  EXPECT_TRUE(answered.wait(1));
  EXPECT_EQ(dispatch::now(), start + 12.5);
  EXPECT_NE(on, std::this_thread::get_id());
  EXPECT_EQ(currentWorld()["contacts"]["authorization"], "authorized");
}

TEST_F(PermissionPrompt, MainQueueAnswerArrivesWhileTheRunLoopRuns) {
  const double start = dispatch::now();
  bool answered = false;
  sim::permission::answerAfter(
      4, "location", "authorization", 2, [&] { answered = true; }, sim::permission::Delivery::mainQueue);
  EXPECT_FALSE(dispatch::runLoopRunFor(3.9, [&] { return answered; }));
  EXPECT_TRUE(dispatch::runLoopRunFor(1, [&] { return answered; }));
  EXPECT_EQ(dispatch::now(), start + 4);
  // The status is kept in the form it was given, here the number 2.
  EXPECT_EQ(currentWorld()["location"]["authorization"], 2);  // an absent area is created
}

TEST_F(PermissionPrompt, AnAreaThatIsNoObjectKeepsNothing) {
  useWorld({{"contacts", "broken"}});
  dispatch::Semaphore answered;
  // The callback still runs though the status has nowhere to go.
  sim::permission::answerAfter(0, "contacts", "authorization", "authorized", [&] { answered.signal(); });
  EXPECT_TRUE(answered.wait(1));
  EXPECT_EQ(currentWorld()["contacts"], "broken");
}

}  // namespace
