// The simulated element lookup at a point: which element of a world's tree answers, found where
// each element reports itself.
#include "platform/accessibility.h"
#include "platform/sim/accessibility.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int pid = 412;

using ElementLookup = WorldTest;

TEST_F(ElementLookup, FindsAnElementWhereItsPositionAndSizeSayOrItsFrameOtherwise) {
  struct Case {
    const char* name;
    Json button;        // the window's one child, id "button"
    const char* found;  // id of the element the lookup at (15, 15) answers with
  } cases[] = {
      {"frame", {{"frame", {10, 10, 20, 20}}}, "button"},
      {"position and size", {{"AXPosition", {{"point", {10, 10}}}}, {"AXSize", {{"size", {20, 20}}}}}, "button"},
      {"position given, size from the frame",
       {{"AXPosition", {{"point", {10, 10}}}}, {"frame", {500, 500, 20, 20}}},
       "button"},
      {"size unreadable, frame kept", {{"AXSize", {{"code", -25204}}}, {"frame", {10, 10, 20, 20}}}, "button"},
      {"position elsewhere overrides the frame",
       {{"AXPosition", {{"point", {100, 100}}}}, {"frame", {10, 10, 20, 20}}},
       "win"},
      {"position alone is no frame", {{"AXPosition", {{"point", {10, 10}}}}}, "win"},
  };
  for (auto& c : cases) {
    Json button = c.button;
    button["id"] = "button";
    button["AXRole"] = "AXButton";
    useWorld({{"trusted", true},
              {"accessibility", Json::array({{{"pid", pid},
                                              {"windows", Json::array({{{"id", "win"},
                                                                        {"AXRole", "AXWindow"},
                                                                        {"frame", {0, 0, 200, 200}},
                                                                        {"children", {button}}}})}}})}});
    ax::ElementAt at = ax::copyElementAtPosition(ax::applicationElement(pid), 15, 15);
    ASSERT_EQ(at.code, ax::success) << c.name;
    ASSERT_TRUE(at.element) << c.name;
    EXPECT_TRUE(ax::sameElement(*at.element, *sim::ax::element(pid, c.found))) << c.name;
  }
}

}  // namespace
