// The location commands' waits: run loop slices on the simulated clock, bounded by their time-outs.
#include "pim/frame.h"
#include "pim/location.h"
#include "platform/dispatch.h"
#include "tests/support/world_fixture.h"

#include <chrono>

namespace {

using LocationWait = WorldTest;

TEST_F(LocationWait, AnUnansweredPromptFailsAfterEightyFiveSecondsWithoutRealWaiting) {
  useWorld({{"location", {{"servicesEnabled", true}}}});
  // Two clocks are read: the simulated one has to advance by the whole time-out, the real one by
  // less than five seconds.
  const auto realStart = std::chrono::steady_clock::now();
  const double start = dispatch::now();
  try {
    (*pim::lookup("location", "access"))(Json::object());
    // Reached only if the command returns instead of throwing.
    ADD_FAILURE() << "answered";
  } catch (const pim::HelperError& e) {
    EXPECT_EQ(e.code(), pim::ErrorCode::failed);
  }
  EXPECT_GE(dispatch::now() - start, LocationApp::promptTimeout - 1e-6);
  EXPECT_LE(dispatch::now() - start, LocationApp::promptTimeout + LocationApp::slice + 1e-6);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
}

TEST_F(LocationWait, SpinTestsTheConditionFirstAndStopsWithinOneSliceOfItsTimeOut) {
  const double start = dispatch::now();
  int tested = 0;
  // True on the first test, so spin returns before it runs a slice: the simulated clock must not
  // have moved at all.
  LocationApp::spin([&] { return ++tested > 0; }, 20);
  EXPECT_EQ(dispatch::now(), start);
  EXPECT_EQ(tested, 1);
  // The wait ends on a slice boundary, so even a time-out of 0.05 s may be overrun, but by no more
  // than one slice.
  for (double timeout : {0.0, 0.05, 1.0, 20.0}) {
    const double from = dispatch::now();
    LocationApp::spin([] { return false; }, timeout);
    EXPECT_GE(dispatch::now() - from, timeout - 1e-9) << timeout;
    EXPECT_LE(dispatch::now() - from, timeout + LocationApp::slice + 1e-9) << timeout;
  }
}

TEST_F(LocationWait, FreshnessKeepsBothEndsOfTheWindow) {
  const double now = 1773046800.3;  // far from zero, as real clocks are
  auto at = [](double timestamp, double accuracy = 5) { return location::Location{1, 2, accuracy, timestamp}; };
  struct Case {
    double offset;
    bool fresh;
  } cases[] = {{-30, true}, {-30.000001, false}, {-31, false}, {0, true}, {1, true}, {1.000001, false}};
  // At this size a double resolves about 2.4e-7 s, so an offset a millionth of a second outside
  // the window is still told apart from its end.
  for (const auto& c : cases)
    EXPECT_EQ(LocationApp::freshest({at(now + c.offset)}, now).has_value(), c.fresh) << c.offset;
  EXPECT_FALSE(LocationApp::freshest({at(now, -0.5)}, now));
  EXPECT_TRUE(LocationApp::freshest({at(now, 0)}, now));
  EXPECT_FALSE(LocationApp::freshest({}, now));
  // The newest sits between an older and an expired one, so neither the first nor the last
  // position can win by chance.
  auto newest = LocationApp::freshest({at(now - 5), at(now - 2), at(now - 40)}, now);
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->timestamp, now - 2);
}

}  // namespace
