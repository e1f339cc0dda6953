// The requests focusedApp, highlight and fill make of other applications, and the window lookup
// that fill shares with the live window.
#include "desk/inspection.h"
#include "desk/live_window_lookup.h"

#include "desk/element.h"
#include "desk/state.h"
#include "platform/accessibility.h"
#include "platform/io.h"
#include "platform/sim/accessibility.h"
#include "platform/sim/world.h"
#include "tests/support/desk_world.h"
#include "tests/support/world_fixture.h"

#include <algorithm>
#include <functional>

namespace {

constexpr int host = 100;
constexpr int app = 412;

using deskworld::windowEntry;

Json world() {
  return {{"session", {{"CGSSessionScreenIsLocked", false}}},
          {"parentPid", host},
          {"trusted", true},
          {"applications", {deskworld::application(app, "com.example.app", "App")}},
          {"frontmost", app},
          {"windowList", {windowEntry(app, 304, {0, 0, 1000, 800}), windowEntry(app, 305, {1100, 0, 300, 300})}},
          {"accessibility",
           {{{"pid", app},
             {"focusedWindow", "win"},
             {"focusedElement", "name"},
             {"windows",
              {{{"id", "win"},
                {"AXRole", "AXWindow"},
                {"AXTitle", "Form"},
                {"frame", {0, 0, 1000, 800}},
                {"children",
                 {{{"id", "name"},
                   {"AXRole", "AXTextField"},
                   {"AXDescription", "Name"},
                   {"AXValue", ""},
                   {"frame", {100, 100, 200, 20}}}}}},
               {{"id", "second"}, {"AXRole", "AXWindow"}, {"frame", {1100, 0, 300, 300}}}}}}}}};
}

class Fields : public WorldTest {
 protected:
  void use(Json w) {
    useWorld(std::move(w));
    desk::initialize();
    sim::ax::traceRequests();
  }
  // Replies are written to standard output; the tests look at the requests, not the lines.
  void TearDown() override {
    io::flush();
    WorldTest::TearDown();
  }
};

TEST_F(Fields, FocusedAppMakesAtMostSevenRequestsInOrder) {
  use(world());
  desk::focusedApp(1);
  EXPECT_EQ(sim::ax::tracedRequests(),
            (std::vector<std::string>{"412:#0:AXFocusedWindow", "412:win:AXPosition", "412:win:AXSize",
                                      "412:#0:AXFocusedUIElement", "412:win:AXTitle", "412:name:AXRole",
                                      "412:name:AXSubrole"}));
  EXPECT_EQ(sim::counted("ax.request:412"), 7u);
}

TEST_F(Fields, FocusedAppTestsNoElementWhenNothingHasFocus) {
  Json w = world();
  w["accessibility"][0].erase("focusedElement");
  use(w);
  desk::focusedApp(1);
  EXPECT_EQ(sim::counted("ax.request:412"), 5u);
}

TEST_F(Fields, FocusedAppReadsNoFocusOfAnInactiveApplication) {
  Json w = world();
  w["applications"][0]["active"] = false;
  use(w);
  desk::focusedApp(1);
  EXPECT_EQ(sim::ax::tracedRequests(),
            (std::vector<std::string>{"412:#0:AXFocusedWindow", "412:win:AXPosition", "412:win:AXSize"}));
}

TEST_F(Fields, HighlightReadsFiveAttributesPerElementAndNothingOfAProtectedOnesSubtree) {
  Json w = world();
  Json& name = w["accessibility"][0]["windows"][0]["children"][0];
  name["AXSubrole"] = "AXSecureTextField";
  name["children"] = {{{"id", "inner"}, {"AXRole", "AXButton"}}};
  use(w);
  desk::highlight(1, app, "Form", 304);
  EXPECT_EQ(
      sim::ax::tracedRequests(),
      (std::vector<std::string>{"412:#0:AXWindows", "412:second:AXRole", "412:second:AXSubrole", "412:second:AXTitle",
                                "412:second:AXDescription", "412:second:AXChildren", "412:win:AXRole",
                                "412:win:AXSubrole", "412:win:AXTitle", "412:win:AXDescription", "412:win:AXPosition",
                                "412:win:AXSize", "412:win:AXChildren", "412:name:AXRole", "412:name:AXSubrole"}));
}

TEST_F(Fields, FillWritesOnceAfterEveryCheck) {
  use(world());
  EXPECT_TRUE(desk::fillEmptyField({{"pid", app}, {"window", 304}, {"label", "Name"}, {"value", "Ana"}}));
  const auto trace = sim::ax::tracedRequests();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "412:name:=AXValue");
  EXPECT_EQ(
      std::count_if(trace.begin(), trace.end(), [](const std::string& t) { return t.find(":=") != std::string::npos; }),
      1);
  EXPECT_EQ(sim::counted("ax.write:412:AXValue"), 1u);
  // The kept value is read back by the same process.
  auto field = sim::ax::element(app, "name");
  ASSERT_TRUE(field);
  EXPECT_EQ(desk::textAttribute(*field, ax::attrValue), std::optional<std::string>("Ana"));
}

using LiveWindow = Fields;

TEST_F(LiveWindow, FindsTheOneWindowWithExactlyTheWindowServersBounds) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::uint32_t window;
    const char* found;  // the window's id, or nothing
  } cases[] = {
      {"the first window", nullptr, 304, "win"},
      {"the second window", nullptr, 305, "second"},
      {"off screen, asked by number", [](Json& w) { w["windowList"][1]["kCGWindowIsOnscreen"] = false; }, 305,
       "second"},
      {"unknown number", nullptr, 306, nullptr},
      {"owned by another process", [](Json& w) { w["windowList"][0]["kCGWindowOwnerPID"] = 533; }, 304, nullptr},
      {"owner pid missing", [](Json& w) { w["windowList"][0].erase("kCGWindowOwnerPID"); }, 304, nullptr},
      {"owner pid past 32 bits", [](Json& w) { w["windowList"][0]["kCGWindowOwnerPID"] = 4294967708; }, 304, nullptr},
      {"bounds undecodable", [](Json& w) { w["windowList"][0]["kCGWindowBounds"] = "0,0,1000,800"; }, 304, nullptr},
      {"a fraction of a point off",
       [](Json& w) {
         w["accessibility"][0]["windows"][0]["frame"] = {0, 0, 1000, 800.25};
       },
       304, nullptr},
      {"window-server size negative",
       [](Json& w) {
         w["windowList"][0]["kCGWindowBounds"] = {{"X", 0}, {"Y", 0}, {"Width", -1000}, {"Height", 800}};
       },
       304, "win"},
      {"two windows with the bounds",
       [](Json& w) {
         w["accessibility"][0]["windows"][1]["frame"] = {0, 0, 1000, 800};
       },
       304, nullptr},
      {"a window without a frame is passed over", [](Json& w) { w["accessibility"][0]["windows"][1].erase("frame"); },
       304, "win"},
      {"the one-window query fails", [](Json& w) { w["windowListFails"] = {8}; }, 304, nullptr},
      {"the on-screen query failing does not matter", [](Json& w) { w["windowListFails"] = {17}; }, 304, "win"},
      {"a list that is not a list of dictionaries", [](Json& w) { w["windowList"].push_back(7); }, 304, nullptr},
      {"no list", [](Json& w) { w.erase("windowList"); }, 304, nullptr},
      {"windows unreadable",
       [](Json& w) {
         w["accessibility"][0]["AXWindows"] = {{"code", -25200}};
       },
       304, nullptr},
      {"windows unsupported",
       [](Json& w) {
         w["accessibility"][0]["AXWindows"] = {{"code", -25205}};
       },
       304, nullptr},
      {"windows answer in 0.15 s",
       [](Json& w) {
         w["accessibility"][0]["AXWindows"] = {{"delay", 0.15}, {"value", {{{"element", "win"}}}}};
       },
       304, "win"},
      {"windows answer after 0.15 s",
       [](Json& w) {
         w["accessibility"][0]["AXWindows"] = {{"delay", 0.16}, {"value", {{{"element", "win"}}}}};
       },
       304, nullptr},
  };
  for (const auto& c : cases) {
    Json w = world();
    if (c.change) c.change(w);
    use(w);
    auto found = desk::liveWindow(app, c.window);
    if (!c.found) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    auto expected = sim::ax::element(app, c.found);
    ASSERT_TRUE(found && expected) << c.name;
    EXPECT_TRUE(ax::sameElement(*found, *expected)) << c.name;
  }
}

TEST_F(LiveWindow, RequestsThroughTheWindowGiveUpAfterItsTimeOut) {
  Json w = world();
  w["accessibility"][0]["windows"][0]["AXTitle"] = {{"delay", 0.16}, {"value", "Form"}};
  use(w);
  auto found = desk::liveWindow(app, 304);
  ASSERT_TRUE(found);
  EXPECT_EQ(ax::copyAttributeValue(*found, ax::attrTitle).code, ax::errorCannotComplete);
}

}  // namespace
