#include "platform/dispatch.h"
#include "platform/sim/world.h"
#include "tests/support/world_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using VirtualClock = WorldTest;

TEST_F(VirtualClock, StartsWhereTheWorldSays) {
  useWorld({{"clock", "2025-03-10T08:00:00Z"}});
  EXPECT_EQ(dispatch::now(), 1741593600);
  useWorld({{"clock", 1000.5}});
  EXPECT_EQ(dispatch::now(), 1000.5);
  // So far out that 0.1 s steps would not move a double: the default start instead.
  useWorld({{"clock", 17734442222828484.0}});
  EXPECT_EQ(dispatch::now(), 1767225600);
  useWorld({{"clock", 253402300799.0}});
  EXPECT_EQ(dispatch::now(), 253402300799.0);
}

TEST_F(VirtualClock, SemaphoreTimeOutIsCrossedWithoutWaiting) {
  const auto realStart = std::chrono::steady_clock::now();
  const double start = dispatch::now();
  dispatch::Semaphore s;
  EXPECT_FALSE(s.wait(85));
  EXPECT_EQ(dispatch::now(), start + 85);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
}

TEST_F(VirtualClock, BackgroundAnswerBeforeTheDeadlineWinsOnAnotherThread) {
  const double start = dispatch::now();
  dispatch::Semaphore s;
  std::thread::id answeredOn;
  sim::scheduleBackground(start + 9, [&] {
    answeredOn = std::this_thread::get_id();
    s.signal();
  });
  EXPECT_TRUE(s.wait(10));
  EXPECT_EQ(dispatch::now(), start + 9);
  EXPECT_NE(answeredOn, std::this_thread::get_id());
}

TEST_F(VirtualClock, BackgroundAnswerAfterTheDeadlineIsTooLate) {
  const double start = dispatch::now();
  dispatch::Semaphore s;
  sim::scheduleBackground(start + 0.3, [&] { s.signal(); });
  EXPECT_FALSE(s.wait(0.25));
  EXPECT_EQ(dispatch::now(), start + 0.25);
  EXPECT_TRUE(s.wait(1));  // the late answer still arrives
}

TEST_F(VirtualClock, RunLoopTurnRunsOnlyWhatIsDue) {
  std::vector<int> ran;
  dispatch::mainAsync([&] { ran.push_back(1); });
  dispatch::mainAsyncAfter(4, [&] { ran.push_back(2); });
  dispatch::runLoopTurn();
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_TRUE(dispatch::runLoopRunFor(10, [&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(VirtualClock, RunLoopRunForStopsAtItsDeadline) {
  const double start = dispatch::now();
  bool late = false;
  dispatch::mainAsyncAfter(0.5, [&] { late = true; });
  EXPECT_FALSE(dispatch::runLoopRunFor(0.1, [&] { return late; }));
  EXPECT_EQ(dispatch::now(), start + 0.1);
  EXPECT_FALSE(late);
}

TEST_F(VirtualClock, WorkFromAnotherThreadReachesTheMainQueue) {
  std::atomic<bool> done{false};
  dispatch::Semaphore queued;
  dispatch::globalAsync([&] {
    dispatch::mainAsync([&] { done = true; });
    queued.signal();
  });
  ASSERT_TRUE(queued.wait(-1));
  dispatch::runLoopTurn();
  EXPECT_TRUE(done);
}

}  // namespace
