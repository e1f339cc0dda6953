// desk-helper's bounds through real pipes: against applications whose every read is slow, "hit"
// and "windows" end with their fail-closed answers within the request deadline, and a request that
// keeps within it is unchanged; hostile element lists and texts cost bounded memory.
#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/desk_world.h"

namespace {

constexpr int host = 100;
constexpr int slow = 412;
constexpr int quick = 533;

Json windowEntry(int pid, int number, const char* name) {
  Json e = deskworld::windowEntry(pid, number, {0, 0, 1000, 800});
  e["kCGWindowOwnerName"] = name;
  e["kCGWindowName"] = name;
  return e;
}

// A window holding groups nested `depth` deep around the point (500, 400), then `buttons` buttons.
Json deepWindow(int depth, int buttons) {
  Json inner = {{"AXRole", "AXButton"}, {"AXTitle", "Go"}, {"frame", {490, 390, 20, 20}}};
  for (int i = 0; i < depth; ++i) inner = {{"AXRole", "AXGroup"}, {"frame", {0, 0, 1000, 800}}, {"children", {inner}}};
  Json children = Json::array({inner});
  for (int i = 0; i < buttons; ++i) children.push_back({{"AXRole", "AXButton"}, {"frame", {10, 10, 20, 20}}});
  return {
      {"id", "win"}, {"AXRole", "AXWindow"}, {"AXTitle", "Slow"}, {"frame", {0, 0, 1000, 800}}, {"children", children}};
}

// Application `slow` answers every request after `delay`; `quick` answers at once, listed after it.
Json world(double delay, int depth, int buttons) {
  return {{"session", deskworld::unlockedSession()},
          {"parentPid", host},
          {"trusted", true},
          {"applications", Json::array({deskworld::application(slow, "com.example.slow", "Slow"),
                                        deskworld::application(quick, "com.example.quick", "Quick"),
                                        deskworld::application(host, "com.example.host", "Host")})},
          {"windowList", Json::array({windowEntry(slow, 1, "Slow"), windowEntry(quick, 2, "Quick")})},
          {"accessibility",
           Json::array({{{"pid", slow}, {"delay", delay}, {"windows", Json::array({deepWindow(depth, buttons)})}},
                        {{"pid", quick}, {"windows", Json::array({deepWindow(0, 0)})}}})}};
}

Json ask(const Json& w, const Json& request) { return e2e::replyTo(DESK_HELPER, w, request); }

const Json windowsRequest = {{"id", 1}, {"op", "windows"}, {"x", 0}, {"y", 0}, {"width", 1000}, {"height", 800}};
const Json hitRequest = {{"id", 1}, {"op", "hit"}, {"x", 500}, {"y", 400}};

Json windowItem(bool isProtected, int pid, const char* name) {
  return {{"protected", isProtected},
          {"pid", pid},
          {"appId", std::string("com.example.") + (pid == slow ? "slow" : "quick")},
          {"app", name},
          {"title", name},
          {"frame", {{"x", 0}, {"y", 0}, {"width", 1000}, {"height", 800}}}};
}

TEST(DeskDeadline, WindowsCountsEveryScanTheDeadlineCutShortAsProtected) {
  // 40 elements of 5 reads at 0.25 s each would take 50 s; the quick application comes after.
  EXPECT_EQ(ask(world(0.25, 2, 37), windowsRequest),
            (Json{{"id", 1},
                  {"status", "ok"},
                  {"windows", {windowItem(true, slow, "Slow"), windowItem(true, quick, "Quick")}}}));
  EXPECT_EQ(ask(world(0.01, 2, 37), windowsRequest),
            (Json{{"id", 1},
                  {"status", "ok"},
                  {"windows", {windowItem(false, slow, "Slow"), windowItem(false, quick, "Quick")}}}));
}

TEST(DeskDeadline, HitWhoseWalkTheDeadlineCutsShortIsAnError) {
  const Json summary = {
      {"pid", slow},   {"path", ""},      {"appId", "com.example.slow"},
      {"app", "Slow"}, {"title", "Slow"}, {"frame", {{"x", 0}, {"y", 0}, {"width", 1000}, {"height", 800}}}};
  // Twenty steps of four reads at 0.25 s each.
  EXPECT_EQ(ask(world(0.25, 20, 0), hitRequest), (Json{{"id", 1}, {"status", "error"}, {"window", summary}}));
  // The same walk with quick reads keeps within it: a whole chain.
  const Json within = ask(world(0.01, 20, 0), hitRequest);
  EXPECT_EQ(within["status"], "ok");
  EXPECT_EQ(within["chain"].size(), 8u);
}

TEST(DeskBounds, AnElementListingItselfThirtyThousandTimesIsProtectedInBoundedMemory) {
  Json w = world(0, 0, 0);
  Json self = Json::array();
  for (int i = 0; i < 30000; ++i) self.push_back({{"element", "win"}});
  w["accessibility"][0]["windows"][0]["AXChildren"] = self;
  e2e::TempDir dir;
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", e2e::writeWorld(dir, w)}}, windowsRequest.dump() + "\n");
  EXPECT_EQ(run.exit.status, 0);
  ASSERT_EQ(run.lines().size(), 1u);
  EXPECT_EQ(Json::parse(run.lines()[0]),
            (Json{{"id", 1},
                  {"status", "ok"},
                  {"windows", {windowItem(true, slow, "Slow"), windowItem(false, quick, "Quick")}}}));
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.exit.maxRssKb, 32 * 1024);
#endif
}

TEST(DeskBounds, CopiedNamesAreClippedAndOverlongIdentifiersCountAsAbsent) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // A path of `n` letters `c` under `folder` (built by appending: g++ at -O3 warns falsely of
  // overlap on a literal + a string).
  const auto under = [](std::string folder, std::size_t n, char c) { return folder.append(n, c); };
  struct Case {
    const char* name;
    std::string title, appName, bundleId, executable, bundlePath;
    std::string expectedTitle, expectedApp, expectedAppId, expectedPath;
  } cases[] = {
      {"at the limit", std::string(4000, 't'), std::string(4000, 'n'), std::string(4000, 'i'), "/x/Tool",
       under("/", 3999, 'p'), std::string(4000, 't'), std::string(4000, 'n'), std::string(4000, 'i'),
       under("/", 3999, 'p')},
      {"over it", std::string(10'000'000, 't'), std::string(4001, 'n'), std::string(4001, 'i'), "/x/Tool",
       under("/", 4000, 'p'), std::string(4000, 't'), std::string(4000, 'n'), "Tool", ""},
      {"a pair across it", std::string(3999, 't') + emoji, std::string(3999, 'n') + emoji, "id",
       under("/x/", 4000, 'e'), "/a", std::string(3999, 't') + "\xEF\xBF\xBD", std::string(3999, 'n') + "\xEF\xBF\xBD",
       "id", "/a"},
      {"no bundle identifier, an overlong executable", "T", "N", "", under("/x/", 4000, 'e'), "/a", "T", "N", "", "/a"},
  };
  for (const auto& c : cases) {
    Json w = world(0, 0, 0);
    Json& app = w["applications"][1];
    app = {{"pid", quick},
           {"name", c.appName},
           {"policy", 0},
           {"executablePath", c.executable},
           {"bundlePath", c.bundlePath}};
    if (!c.bundleId.empty()) app["bundleId"] = c.bundleId;
    w["windowList"] = Json::array({windowEntry(quick, 2, "")});
    w["windowList"][0]["kCGWindowName"] = c.title;
    Json r = ask(w, windowsRequest);
    ASSERT_EQ(r["windows"].size(), 1u) << c.name;
    EXPECT_EQ(r["windows"][0]["title"], c.expectedTitle) << c.name;
    EXPECT_EQ(r["windows"][0]["app"], c.expectedApp) << c.name;
    EXPECT_EQ(r["windows"][0]["appId"], c.expectedAppId) << c.name;
    Json h = ask(w, hitRequest);
    EXPECT_EQ(h["window"]["path"], c.expectedPath) << c.name;
    EXPECT_EQ(h["window"]["appId"], c.expectedAppId) << c.name;
  }
}

}  // namespace
