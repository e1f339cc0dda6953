// Attribute writes in the simulated Accessibility API: each way a write can end, and what a write
// that succeeds keeps.
#include "platform/accessibility.h"
#include "platform/process.h"
#include "platform/sim/accessibility.h"
#include "platform/workspace.h"
#include "tests/support/world_fixture.h"

#include <functional>

namespace {

using AccessibilityWrite = WorldTest;

// Built anew on each call, so a case can alter its copy without touching the next one's.
Json world() {
  return {{"trusted", true},
          {"accessibility",
           {{{"pid", 412},
             {"windows",
              {{{"id", "win"},
                {"AXRole", "AXWindow"},
                {"children", {{{"id", "field"}, {"AXRole", "AXTextField"}, {"AXValue", "old"}}}}}}}}}}};
}

// Returns a reference into w, so assigning through it or erasing from it changes the caller's
// world. The path is fixed, so w must keep the shape that world() gives it.
Json& field(Json& w) { return w["accessibility"][0]["windows"][0]["children"][0]; }

TEST_F(AccessibilityWrite, EndsWithTheCodeTheWorldGives) {
  struct Case {
    const char* name;
    // Applied to the world before it is loaded; null leaves the world as it is.
    std::function<void(Json&)> change;
    ax::Value value;
    int code;
  } cases[] = {
      {"set", nullptr, {std::string("new")}, ax::success},
      {"no permission", [](Json& w) { w["trusted"] = false; }, {std::string("new")}, ax::errorAPIDisabled},
      {"application without a tree",
       [](Json& w) { w["accessibility"][0]["pid"] = 413; },
       {std::string("new")},
       ax::errorCannotComplete},
      {"application answering a code",
       [](Json& w) { w["accessibility"][0]["code"] = -25200; },
       {std::string("new")},
       -25200},
      {"element gone", [](Json& w) { field(w)["gone"] = true; }, {std::string("new")}, ax::errorInvalidUIElement},
      {"attribute the element does not give",
       [](Json& w) { field(w).erase("AXValue"); },
       {std::string("new")},
       ax::errorAttributeUnsupported},
      {"element not writable",
       [](Json& w) { field(w)["writable"] = false; },
       {std::string("new")},
       ax::errorAttributeUnsupported},
      {"scripted failure",
       [](Json& w) {
         // The world holds the failure as a bare number, and the write must hand it back as
         // ax::errorCannotComplete.
         field(w)["AXValue"] = {{"value", "old"}, {"setCode", -25204}};
       },
       {std::string("new")},
       ax::errorCannotComplete},
      {"slower than the time-out",
       [](Json& w) {
         // The test sets no time-out on the handle, so the delay of 7 has to outlast the default
         // one.
         field(w)["AXValue"] = {{"value", "old"}, {"delay", 7}};
       },
       {std::string("new")},
       ax::errorCannotComplete},
      {"not text", nullptr, {1.0}, ax::errorIllegalArgument},
  };
  for (const auto& c : cases) {
    Json w = world();
    if (c.change) c.change(w);
    useWorld(w);
    auto element = sim::ax::element(412, "field");
    // With the tree moved to pid 413, looking up the field under 412 may find nothing. That is
    // accepted only where errorCannotComplete is expected; any other case needs its element.
    ASSERT_TRUE(element || c.code == ax::errorCannotComplete) << c.name;
    // The application's own handle stands in for a missing element, so the write is still tried
    // against pid 412 and its code can be checked.
    const ax::Element target = element ? *element : ax::applicationElement(412);
    EXPECT_EQ(ax::setAttributeValue(target, ax::attrValue, c.value), c.code) << c.name;
    if (c.code != ax::success) {
      // Comparing the whole world covers the record as well: a write that fails neither changes
      // the value nor leaves an entry.
      EXPECT_EQ(currentWorld(), w) << c.name;
    }
  }
}

TEST_F(AccessibilityWrite, ASetValueIsKeptReadBackAndRecorded) {
  useWorld(world());
  auto element = sim::ax::element(412, "field");
  ASSERT_TRUE(element);
  ASSERT_EQ(ax::setAttributeValue(*element, ax::attrValue, {std::string("new")}), ax::success);
  ax::Read read = ax::copyAttributeValue(*element, ax::attrValue);
  EXPECT_EQ(read.code, ax::success);
  EXPECT_EQ(std::get<std::string>(read.value.kind), "new");
  // A local copy is needed because field() takes a reference it can change.
  Json w = currentWorld();
  EXPECT_EQ(field(w)["AXValue"], "new");
  // The whole array is compared, so the read above must not have added an entry. The time matches
  // because nothing since the write has moved the virtual clock.
  EXPECT_EQ(w["record"], Json::array({{{"event", "ax.setAttributeValue"},
                                       {"pid", 412},
                                       {"element", "field"},
                                       {"attribute", "AXValue"},
                                       {"value", "new"},
                                       {"time", sim::clockNow()}}}));
}

TEST_F(AccessibilityWrite, TheUptimeClockMovesOnlyWithTheVirtualClock) {
  useWorld(
      {{"uptime", 5000}, {"trusted", true}, {"accessibility", {{{"pid", 412}, {"delay", 0.125}, {"AXTitle", "App"}}}}});
  const double start = process::systemUptime();
  EXPECT_EQ(start, 5000);
  EXPECT_EQ(process::systemUptime(), start);
  ax::Element app = ax::applicationElement(412);
  (void)ax::copyAttributeValue(app, ax::attrTitle);
  // The read costs the application's delay of 0.125, a binary fraction, so the sum 5000.125 is
  // exact and can be compared with EXPECT_EQ.
  EXPECT_EQ(process::systemUptime(), start + 0.125);
}

TEST_F(AccessibilityWrite, TheFrontmostApplicationIsActiveUnlessTheWorldSaysOtherwise) {
  useWorld({{"applications",
             {{{"pid", 1}},
              {{"pid", 2}},
              {{"pid", 3}, {"active", true}},
              {{"pid", 4}, {"active", true}, {"terminated", true}}}},
            {"frontmost", 1}});
  // The result is dereferenced unchecked, so each pid asked for must be in the world; the
  // terminated one is still found.
  auto active = [](int pid) { return workspace::isActive(*workspace::applicationWithPid(pid)); };
  // Pid 1 is active just by being frontmost, pid 2 has nothing that makes it so, pid 3 says so
  // itself, and for pid 4 being terminated outweighs its "active".
  EXPECT_TRUE(active(1));
  EXPECT_FALSE(active(2));
  EXPECT_TRUE(active(3));
  EXPECT_FALSE(active(4));
}

}  // namespace
