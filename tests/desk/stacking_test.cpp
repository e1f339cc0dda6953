// Which window is on top at a point, whether an overlay covers it, and the guarded scan.
#include "desk/state.h"
#include "desk/windows.h"
#include "platform/sim/accessibility.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int host = 100;

Json entry(int pid, int number, std::vector<double> bounds, int layer = 0) {
  return {{"kCGWindowOwnerPID", pid},
          {"kCGWindowNumber", number},
          {"kCGWindowLayer", layer},
          {"kCGWindowOwnerName", "App " + std::to_string(pid)},
          {"kCGWindowBounds", {{"X", bounds[0]}, {"Y", bounds[1]}, {"Width", bounds[2]}, {"Height", bounds[3]}}}};
}

Json with(Json e, const char* key, Json value) {
  if (value.is_null())
    e.erase(key);
  else
    e[key] = std::move(value);
  return e;
}

// An application whose element lookup answers as `atPoint` says.
Json overlayApp(int pid, Json atPoint, Json windows = Json::array()) {
  return {{"pid", pid}, {"atPoint", Json::array({std::move(atPoint)})}, {"windows", std::move(windows)}};
}

class Stacking : public WorldTest {
 protected:
  void use(Json list, Json apps = Json::array(), Json extra = Json::object()) {
    Json w = {
        {"trusted", true}, {"parentPid", host}, {"windowList", std::move(list)}, {"accessibility", std::move(apps)}};
    w.update(extra);
    useWorld(std::move(w));
    desk::initialize();
  }
};

const Json normal = entry(412, 7, {0, 0, 800, 600});

TEST_F(Stacking, TopWindowSkipsWhatTheUserCannotSee) {
  const geometry::Point p{100, 100};
  struct Case {
    const char* name;
    Json list;
    Json apps;
    std::optional<int> number;  // the winning window, or none
    std::optional<Json> over;
  } cases[] = {
      {"transparent window above", {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowAlpha", 0), normal}, {}, 7, {}},
      {"alpha at the threshold", {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowAlpha", 0.01), normal}, {}, 7, {}},
      {"alpha just above", {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowAlpha", 0.02), normal}, {}, 1, {}},
      {"alpha of another kind is visible",
       {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowAlpha", "0"), normal},
       {},
       1,
       {}},
      {"no alpha is visible", {entry(500, 1, {0, 0, 200, 200}), normal}, {}, 1, {}},
      {"point outside", {entry(500, 1, {200, 200, 10, 10}), normal}, {}, 7, {}},
      {"maximum edge is outside", {entry(500, 1, {0, 0, 100, 100}), normal}, {}, 7, {}},
      {"no pid", {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowOwnerPID", nullptr), normal}, {}, 7, {}},
      {"pid of another kind", {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowOwnerPID", "500"), normal}, {}, 7, {}},
      {"no layer", {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowLayer", nullptr), normal}, {}, 7, {}},
      {"bounds undecodable", {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowBounds", {{"X", 0}}), normal}, {}, 7, {}},
      {"no window number", {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowNumber", nullptr), normal}, {}, 7, {}},
      {"negative window number", {with(entry(500, 1, {0, 0, 200, 200}), "kCGWindowNumber", -1), normal}, {}, 7, {}},
      {"host pop-up menu ignored", {entry(host, 1, {0, 0, 200, 200}, 101), normal}, {}, 7, {}},
      {"host normal window wins", {entry(host, 1, {0, 0, 200, 200}), normal}, {}, 1, {}},
      {"host window above floating wins unasked", {entry(host, 1, {0, 0, 200, 200}, 25), normal}, {}, 1, {}},
      {"floating level is not an overlay", {entry(500, 1, {0, 0, 200, 200}, 3), normal}, {}, 1, {}},
      {"overlay answered by an element elsewhere",
       {entry(500, 1, {0, 0, 200, 200}, 25), normal},
       {overlayApp(500, {{"element", "item"}},
                   {{{"id", "item"}, {"AXRole", "AXMenuBarItem"}, {"frame", {150, 0, 20, 20}}}})},
       7,
       {}},
      {"overlay answered by an element there",
       {entry(500, 1, {0, 0, 200, 200}, 25), normal},
       {overlayApp(500, {{"element", "item"}},
                   {{{"id", "item"}, {"AXRole", "AXMenuBarItem"}, {"frame", {90, 90, 20, 20}}}})},
       1,
       Json{{"layer", 25}, {"ax", 0}, {"owner", "App 500"}}},
      {"overlay with no element there",
       {entry(500, 1, {0, 0, 200, 200}, 25), normal},
       {overlayApp(500, {{"code", -25212}})},
       7,
       {}},
      {"overlay lookup fails",
       {entry(500, 1, {0, 0, 200, 200}, 25), normal},
       {overlayApp(500, {{"code", -25200}})},
       1,
       Json{{"layer", 25}, {"ax", -25200}, {"owner", "App 500"}}},
      {"overlay answers success without an element",
       {entry(500, 1, {0, 0, 200, 200}, 25), normal},
       {overlayApp(500, Json::object())},
       7,
       {}},
      {"overlay answered by the application itself",
       {entry(500, 1, {0, 0, 200, 200}, 25), normal},
       {overlayApp(500, {{"element", "app"}}, {{{"id", "app"}, {"AXRole", "AXApplication"}}})},
       7,
       {}},
      {"overlay answered by a frameless group",
       {entry(500, 1, {0, 0, 200, 200}, 25), normal},
       {overlayApp(500, {{"element", "g"}}, {{{"id", "g"}, {"AXRole", "AXGroup"}}})},
       1,
       Json{{"layer", 25}, {"ax", 0}, {"owner", "App 500"}}},
      {"overlay answered by a frameless element without role",
       {entry(500, 1, {0, 0, 200, 200}, 25), normal},
       {overlayApp(500, {{"element", "g"}}, {{{"id", "g"}}})},
       1,
       Json{{"layer", 25}, {"ax", 0}, {"owner", "App 500"}}},
      {"overlay of an application without a tree",
       {with(entry(500, 1, {0, 0, 200, 200}, 25), "kCGWindowOwnerName", 3), normal},
       {},
       1,
       Json{{"layer", 25}, {"ax", -25204}, {"owner", ""}}},
      {"nothing there", {entry(500, 1, {300, 300, 10, 10})}, {}, std::nullopt, {}},
      {"empty list", Json::array(), {}, std::nullopt, {}},
  };
  for (auto& c : cases) {
    use(c.list, c.apps);
    auto top = desk::topWindow(p);
    ASSERT_EQ(top.has_value(), c.number.has_value()) << c.name;
    if (!top) continue;
    EXPECT_EQ(top->number, static_cast<std::uint32_t>(*c.number)) << c.name;
    EXPECT_EQ(top->over, c.over) << c.name;
  }
}

TEST_F(Stacking, AListThatIsNotAListOfDictionariesGivesNothing) {
  for (Json list : {Json(nullptr), Json("windows"), Json::array({normal, 3}), Json{{"a", normal}}}) {
    use(list);
    EXPECT_FALSE(desk::topWindow({100, 100})) << list.dump();
  }
}

TEST_F(Stacking, LevelsComeFromTheSystem) {
  // With the floating level raised, layer 25 is an ordinary window; with the pop-up level moved,
  // the host's layer-101 window is no longer passed over.
  use({entry(500, 1, {0, 0, 200, 200}, 25), normal}, Json::array(), {{"windowLevels", {{"floating", 30}}}});
  auto top = desk::topWindow({100, 100});
  ASSERT_TRUE(top);
  EXPECT_FALSE(top->over);
  EXPECT_EQ(sim::counted("ax.elementAtPosition:500"), 0u);
  use({entry(host, 1, {0, 0, 200, 200}, 101), normal}, Json::array(), {{"windowLevels", {{"popUpMenu", 102}}}});
  EXPECT_EQ(desk::topWindow({100, 100})->number, 1u);
}

TEST_F(Stacking, AnOverlayApplicationIsAskedOncePerCall) {
  Json apps = {
      overlayApp(500, {{"element", "item"}}, {{{"id", "item"}, {"AXRole", "AXMenuBarItem"}, {"frame", {0, 0, 1, 1}}}})};
  use({entry(500, 1, {0, 0, 200, 200}, 25), entry(500, 2, {0, 0, 300, 300}, 24), entry(501, 3, {0, 0, 300, 300}, 25),
       normal},
      apps);
  auto top = desk::topWindow({100, 100});
  ASSERT_TRUE(top);
  // Application 501 has no tree: its lookup fails, so its overlay covers.
  EXPECT_EQ(top->number, 3u);
  EXPECT_EQ(sim::counted("ax.elementAtPosition:500"), 1u);
  EXPECT_EQ(sim::counted("ax.request:500"), 3u);  // the lookup and the found element's frame
  desk::topWindow({100, 100});
  EXPECT_EQ(sim::counted("ax.elementAtPosition:500"), 2u);
}

TEST_F(Stacking, AnOverlayThatDoesNotAnswerInTimeCoversOnTheVirtualClock) {
  struct Case {
    double delay;
    std::optional<Json> over;
  } cases[] = {
      {0.25, std::nullopt},
      {0.3, Json{{"layer", 25}, {"ax", -25204}, {"owner", "App 500"}}},
      {40, Json{{"layer", 25}, {"ax", -25204}, {"owner", "App 500"}}},
  };
  for (auto& c : cases) {
    use({entry(500, 1, {0, 0, 200, 200}, 25), normal}, {overlayApp(500, {{"code", -25212}, {"delay", c.delay}})});
    const double start = sim::clockNow();
    auto top = desk::topWindow({100, 100});
    ASSERT_TRUE(top);
    EXPECT_EQ(top->over, c.over) << c.delay;
    EXPECT_DOUBLE_EQ(sim::clockNow() - start, std::min(c.delay, 0.25)) << c.delay;
  }
}

// A window with `n` children, all inside or all outside (0, 0, 100, 100).
Json wideWindow(int n, bool inside) {
  Json children = Json::array();
  for (int i = 0; i < n; ++i)
    children.push_back({{"AXRole", "AXStaticText"}, {"frame", {inside ? 10 : 500, 10, 5, 5}}});
  return {{"AXRole", "AXWindow"}, {"frame", {inside ? 0 : 400, 0, 300, 300}}, {"children", children}};
}

TEST_F(Stacking, GuardedFailsClosed) {
  const geometry::Rect rect{0, 0, 100, 100};
  const Json secure = {{"AXRole", "AXTextField"}, {"AXSubrole", "AXSecureTextField"}, {"frame", {10, 10, 50, 20}}};
  struct Case {
    const char* name;
    Json app;
    bool shows;
  } cases[] = {
      {"no tree at all", Json::object(), true},
      {"windows read fails", {{"AXWindows", {{"code", -25204}}}}, true},
      {"windows unsupported", {{"AXWindows", {{"code", -25205}}}}, false},
      {"windows not a list", {{"AXWindows", "none"}}, false},
      {"no windows", {{"windows", Json::array()}}, false},
      {"password field inside", {{"windows", {{{"AXRole", "AXWindow"}, {"children", {secure}}}}}}, true},
      {"password field in a window outside",
       {{"windows", {{{"AXRole", "AXWindow"}, {"frame", {200, 200, 50, 50}}, {"children", {secure}}}}}},
       false},
      {"password field outside, parent frameless",
       {{"windows", {{{"AXRole", "AXWindow"}, {"children", {with(secure, "frame", {200, 200, 5, 5})}}}}}},
       false},
      {"role unreadable inside",
       {{"windows", {{{"AXRole", "AXWindow"}, {"children", {{{"frame", {1, 1, 1, 1}}}}}}}}},
       true},
      {"children read fails", {{"windows", {{{"AXRole", "AXWindow"}, {"AXChildren", {{"code", -25200}}}}}}}, true},
      {"children not implemented",
       {{"windows", {{{"AXRole", "AXWindow"}, {"AXChildren", {{"code", -25208}}}}}}},
       false},
      {"children not elements", {{"windows", {{{"AXRole", "AXWindow"}, {"AXChildren", Json::array({1, 2})}}}}}, false},
      {"edge touching counts as inside",
       {{"windows", {{{"AXRole", "AXWindow"}, {"children", {with(secure, "frame", {100, 100, 5, 5})}}}}}},
       true},
      {"1999 elements inside", {{"windows", {wideWindow(1999, true)}}}, false},
      {"2000 elements inside", {{"windows", {wideWindow(2000, true)}}}, true},
      {"many elements outside", {{"windows", {wideWindow(5000, false)}}}, false},
      {"2000 frameless elements",
       {{"windows", {[] {
           Json w = wideWindow(2000, true);
           w.erase("frame");
           for (Json& c : w["children"]) c.erase("frame");
           return w;
         }()}}},
       true},
  };
  for (auto& c : cases) {
    Json app = c.app;
    app["pid"] = 500;
    use(Json::array(), c.name == std::string("no tree at all") ? Json::array() : Json::array({app}));
    EXPECT_EQ(desk::guarded(500, rect), c.shows) << c.name;
  }
}

TEST_F(Stacking, GuardedSkipsSubtreesOutsideAndVisitsDepthFirst) {
  use(Json::array(),
      {{{"pid", 500},
        {"windows",
         {wideWindow(3000, false),
          {{"id", "w"},
           {"AXRole", "AXWindow"},
           {"children",
            {{{"id", "a"}, {"AXRole", "AXGroup"}, {"children", {{{"id", "a1"}, {"AXRole", "AXButton"}}}}},
             {{"id", "b"}, {"AXRole", "AXGroup"}}}}}}}}});
  sim::ax::traceRequests();
  EXPECT_FALSE(desk::guarded(500, {0, 0, 100, 100}));
  // The last window first; a subtree outside the rectangle costs its frame only.
  const std::vector<std::string> expected = {
      "500:#0:AXWindows", "500:w:AXPosition",  "500:w:AXRole",      "500:w:AXSubrole",   "500:w:AXChildren",
      "500:b:AXPosition", "500:b:AXRole",      "500:b:AXSubrole",   "500:b:AXChildren",  "500:a:AXPosition",
      "500:a:AXRole",     "500:a:AXSubrole",   "500:a:AXChildren",  "500:a1:AXPosition", "500:a1:AXRole",
      "500:a1:AXSubrole", "500:a1:AXChildren", "500:#1:AXPosition", "500:#1:AXSize",
  };
  EXPECT_EQ(sim::ax::tracedRequests(), expected);
}

}  // namespace
