#include "desk/running_app.h"
#include "desk/screen_lock.h"
#include "tests/support/world_fixture.h"

namespace {

using ScreenLock = WorldTest;

TEST_F(ScreenLock, FailsClosedOnEverySessionItCannotTrust) {
  struct Case {
    const char* name;
    std::optional<Json> session;
    bool locked;
  } cases[] = {
      {"unreadable", std::nullopt, true},
      {"not a dictionary", Json::array({1}), true},
      {"a number", Json(0), true},
      {"empty dictionary", Json::object(), false},
      {"unlocked on console", Json{{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}}, false},
      {"locked", Json{{"CGSSessionScreenIsLocked", true}, {"kCGSSessionOnConsoleKey", true}}, true},
      {"locked flag as number", Json{{"CGSSessionScreenIsLocked", 1}}, false},
      {"off console", Json{{"kCGSSessionOnConsoleKey", false}}, true},
      {"console key of another kind", Json{{"kCGSSessionOnConsoleKey", "yes"}}, false},
      {"locked wins over console", Json{{"CGSSessionScreenIsLocked", true}, {"kCGSSessionOnConsoleKey", "x"}}, true},
  };
  for (const auto& c : cases) {
    Json w = Json::object();
    if (c.session) w["session"] = *c.session;
    useWorld(w);
    EXPECT_EQ(desk::screenLocked(), c.locked) << c.name;
  }
}

TEST_F(ScreenLock, IsAskedAfreshEveryTime) {
  useWorld({{"session", {{"CGSSessionScreenIsLocked", false}}}});
  EXPECT_FALSE(desk::screenLocked());
  {
    auto guard = sim::lock();
    sim::world()["session"]["CGSSessionScreenIsLocked"] = true;
  }
  EXPECT_TRUE(desk::screenLocked());
}

using CanSelect = WorldTest;

TEST_F(CanSelect, RegularAppsAndRaycastOnly) {
  struct Case {
    Json app;
    bool selectable;
  } cases[] = {
      {{{"pid", 1}, {"policy", 0}}, true},
      {{{"pid", 1}, {"policy", 0}, {"bundleId", "com.apple.Safari"}}, true},
      {{{"pid", 1}, {"policy", 1}, {"bundleId", "com.raycast.macos"}}, true},
      {{{"pid", 1}, {"policy", 1}, {"bundleId", "com.raycast.macOS"}}, false},
      {{{"pid", 1}, {"policy", 1}, {"bundleId", "com.example.menubar"}}, false},
      {{{"pid", 1}, {"policy", 1}}, false},
      {{{"pid", 1}, {"policy", 2}, {"bundleId", "com.raycast.macos"}}, false},
      {{{"pid", 1}, {"policy", 7}}, false},
  };
  for (const auto& c : cases) {
    useWorld({{"applications", Json::array({c.app})}});
    auto app = workspace::applicationWithPid(1);
    ASSERT_TRUE(app);
    EXPECT_EQ(desk::canSelect(*app), c.selectable) << c.app.dump();
  }
}

}  // namespace
