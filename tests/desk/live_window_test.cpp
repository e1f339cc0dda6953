// What each sample costs: an unchanged frame is rendered and compared, and asks nothing of the
// window and nothing of the recognition. The stream runs in this process on the virtual clock.
#include "desk/live_window.h"
#include "desk/live_frame.h"

#include "desk/state.h"
#include "desk/window_text.h"
#include "platform/dispatch.h"
#include "platform/sim/world.h"
#include "tests/support/world_fixture.h"

namespace {

TEST(CaptureSize, ScalesTheLongerSideTo1024PixelsInDoubles) {
  struct Case {
    double width, height;
    int outWidth, outHeight;
  } cases[] = {
      {2048, 1024, 1024, 512}, {800, 600, 800, 600},    {0.5, 0.5, 1, 1}, {1025, 1025, 1024, 1024},
      {1024.4, 10, 1024, 9},   {1029.8, 10, 1023, 9},   {0, 0, 1, 1},     {-5, 300, 1, 300},
      {1e300, 1, 1024, 1},     {1024, 4096, 256, 1024},
  };
  for (const auto& c : cases) {
    auto size = desk::captureSize(c.width, c.height);
    EXPECT_EQ(size.width, c.outWidth) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.outHeight) << c.width << "x" << c.height;
  }
}

using LiveWindowCosts = WorldTest;

TEST_F(LiveWindowCosts, AnUnchangedFrameCostsOneRenderingAndNoRequest) {
  Json samples = Json::array();
  useWorld(
      {{"session", {{"CGSSessionScreenIsLocked", false}}},
       {"parentPid", 100},
       {"trusted", true},
       {"windowList",
        {{{"kCGWindowOwnerPID", 412},
          {"kCGWindowNumber", 304},
          {"kCGWindowBounds", {{"X", 0}, {"Y", 0}, {"Width", 64}, {"Height", 48}}}}}},
       {"accessibility",
        {{{"pid", 412},
          {"windows",
           {{{"id", "win"},
             {"AXRole", "AXWindow"},
             {"AXTitle", "Doc"},
             {"frame", {0, 0, 64, 48}},
             {"children", {{{"AXRole", "AXButton"}, {"AXTitle", "Save"}}}}}}}}}},
       {"images", {{"a", {{"recognized", {"Doc"}}}}}},
       {"capture", {{"permitted", true}, {"samples", {{{"at", 0}, {"image", "a"}, {"repeat", 10}, {"every", 0.5}}}}}}});
  desk::initialize();
  ASSERT_TRUE(desk::startLiveWindow(412, 304));
  const auto requestsBefore = sim::counted("ax.request:412");
  EXPECT_EQ(requestsBefore, 0u);
  dispatch::runLoopRunFor(60, [] { return false; });
  EXPECT_EQ(sim::counted("capture.sample"), 10u);
  EXPECT_EQ(sim::counted("image.jpeg"), 10u);
  EXPECT_EQ(sim::counted("vision.perform"), 1u);
  const auto requests = sim::counted("ax.request:412");
  // The walk of the one frame sent, and not one request for the nine unchanged ones.
  sim::resetCounts();
  ASSERT_TRUE(desk::liveText(412, 304));
  EXPECT_GT(sim::counted("ax.request:412"), 0u);
  EXPECT_EQ(requests, sim::counted("ax.request:412"));
  EXPECT_EQ(sim::counted("capture.dropped"), 0u);
}

}  // namespace
