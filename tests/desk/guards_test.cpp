#include "desk/running_app.h"
#include "desk/screen_lock.h"
#include "desk/state.h"
#include "platform/io.h"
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

namespace {

using SharedReply = WorldTest;

// The reply of the operations that hand back a running application: every refusal is "none".
TEST_F(SharedReply, ReportsOnlyASelectableAppOutsideTheHostWhileUnlocked) {
  const Json unlocked = {{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}};
  const Json safari = {{"pid", 412}, {"bundleId", "com.apple.Safari"}, {"name", "Safari"}, {"policy", 0}};
  auto with = [&](std::initializer_list<std::pair<const char*, Json>> changes) {
    Json app = safari;
    for (const auto& [key, value] : changes) {
      if (value.is_null())
        app.erase(key);
      else
        app[key] = value;
    }
    return app;
  };
  const Json ok = {{"id", 5}, {"status", "ok"}, {"pid", 412}, {"appId", "com.apple.Safari"}, {"app", "Safari"}};
  const Json none = {{"id", 5}, {"status", "none"}};
  struct Case {
    const char* name;
    Json session;
    Json app;  // null: the operation found no application
    int host;
    Json reply;
  } cases[] = {
      {"selectable", unlocked, safari, 1, ok},
      {"no application", unlocked, nullptr, 1, none},
      {"screen locked", {{"CGSSessionScreenIsLocked", true}}, safari, 1, none},
      {"off console", {{"kCGSSessionOnConsoleKey", false}}, safari, 1, none},
      {"session unreadable", nullptr, safari, 1, none},
      {"the host app", unlocked, safari, 412, none},
      {"terminated", unlocked, with({{"terminated", true}}), 1, none},
      {"background only", unlocked, with({{"policy", 2}}), 1, none},
      {"accessory", unlocked, with({{"policy", 1}}), 1, none},
      {"Raycast",
       unlocked,
       with({{"policy", 1}, {"bundleId", "com.raycast.macos"}}),
       1,
       {{"id", 5}, {"status", "ok"}, {"pid", 412}, {"appId", "com.raycast.macos"}, {"app", "Safari"}}},
      {"no bundle identifier", unlocked, with({{"bundleId", nullptr}}), 1, none},
      {"no name", unlocked, with({{"name", nullptr}}), 1, none},
  };
  for (const auto& c : cases) {
    Json world = {{"parentPid", c.host}, {"applications", Json::array()}};
    if (!c.session.is_null()) world["session"] = c.session;
    if (!c.app.is_null()) world["applications"].push_back(c.app);
    useWorld(world);
    desk::initialize();
    std::optional<workspace::App> app;
    if (!c.app.is_null()) app = workspace::applicationWithPid(412);
    testing::internal::CaptureStdout();
    desk::replyWithApplication(5, app);
    io::flush();
    EXPECT_EQ(Json::parse(testing::internal::GetCapturedStdout()), c.reply) << c.name;
  }
}

}  // namespace
