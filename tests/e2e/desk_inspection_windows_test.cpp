// The "windows" operation through real pipes: the visible windows in a rectangle, flagged where
// their application shows a protected element there.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/child.h"
#include "tests/support/desk_world.h"

namespace {

// Asks the helper for the windows that touch a rectangle and compares the full, ordered reply with
// the expected list. A shared base world has one host window and three others in front-to-back
// order, and `expectCases` applies a case's change to a copy before `windowsIn` sends the request.
// The window list decides which windows appear; the accessibility trees decide only the
// `protected` flag. Process 100 is the world's `parentPid`, and its window is absent from the
// expected replies.
constexpr int host = 100;

// A null name leaves the title key out; the reply then has an empty title.
Json entry(int pid, int number, const std::vector<double>& b, const char* name = nullptr) {
  Json e = deskworld::windowEntry(pid, number, b);
  if (name) e["kCGWindowName"] = name;
  return e;
}

Json rect(double x, double y, double w, double h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

// Login has no bundle identifier, so the reply falls back to "LoginTool", the last part of its
// executable path. Safari's second window is in the window list but not in its accessibility tree,
// which shows that a flag applies to all windows of an application.
Json baseWorld() {
  return {{"session", deskworld::unlockedSession()},
          {"parentPid", host},
          {"trusted", true},
          {"applications", Json::array({deskworld::application(412, "com.apple.Safari", "Safari"),
                                        {{"pid", 533},
                                         {"name", "Login"},
                                         {"policy", 0},
                                         {"executablePath", "/Applications/Login.app/Contents/MacOS/LoginTool"}},
                                        deskworld::application(host, "com.example.host", "Host")})},
          {"windowList",
           Json::array({entry(host, 1, {0, 0, 300, 300}, "Host panel"), entry(412, 2, {0, 0, 800, 600}, "Start Page"),
                        entry(533, 3, {500, 100, 400, 300}, "Sign in"), entry(412, 4, {700, 500, 600, 400})})},
          {"accessibility", Json::array({{{"pid", 412},
                                          {"windows",
                                           {{{"AXRole", "AXWindow"},
                                             {"frame", {0, 0, 800, 600}},
                                             {"children", {{{"AXRole", "AXButton"}, {"frame", {10, 10, 50, 20}}}}}}}}},
                                         {{"pid", 533},
                                          {"windows",
                                           {{{"AXRole", "AXWindow"},
                                             {"frame", {500, 100, 400, 300}},
                                             {"children",
                                              {{{"AXRole", "AXTextField"},
                                                {"AXSubrole", "AXSecureTextField"},
                                                {"frame", {600, 200, 200, 24}}}}}}}}}})}};
}

Json item(bool isProtected, int pid, const char* appId, const char* app, const char* title, Json frame) {
  return {{"protected", isProtected}, {"pid", pid}, {"appId", appId}, {"app", app}, {"title", title}, {"frame", frame}};
}

const Json safariStart = item(false, 412, "com.apple.Safari", "Safari", "Start Page", rect(0, 0, 800, 600));
// Flagged when the requested rectangle reaches the password field at (600, 200), 200 by 24.
const Json login = item(true, 533, "LoginTool", "Login", "Sign in", rect(500, 100, 400, 300));
const Json safariSecond = item(false, 412, "com.apple.Safari", "Safari", "", rect(700, 500, 600, 400));

Json ok(Json items) { return {{"id", 1}, {"status", "ok"}, {"windows", std::move(items)}}; }
Json status(const char* s) { return {{"id", 1}, {"status", s}}; }

// Merges the area's x, y, width and height into the request itself; they are not sent as a nested
// object.
Json windowsIn(const Json& world, const Json& area) {
  Json request = {{"id", 1}, {"op", "windows"}};
  request.update(area);
  return e2e::replyTo(DESK_HELPER, world, request);
}

struct Case {
  const char* name;
  // Null means that the case uses the base world unchanged.
  std::function<void(Json&)> change;
  Json area;
  Json reply;
};

void expectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    Json w = baseWorld();
    if (c.change) c.change(w);
    EXPECT_EQ(windowsIn(w, c.area), c.reply) << c.name;
  }
}

// The windows start at x 5000, away from the small rectangle used with 512 entries. That reply is
// therefore empty because nothing matches, not because the list was refused.
Json list(int n) {
  Json l = Json::array();
  for (int i = 0; i < n; ++i) l.push_back(entry(412, 100 + i, {5000.0 + i, 0, 10, 10}));
  return l;
}

// Reaches every window of the base world, so a window missing from a reply was left out for
// another reason than its position.
const Json everything = rect(0, 0, 2000, 2000);

// Safari's second window ends at (1300, 900), and a rectangle that starts exactly there still
// counts as touching. A size of -50 by -50 from (100, 100) covers 50 to 100 on both axes, which
// finds Safari's first window but not Login. With no running application, identifier and name are
// empty but the window is still listed.
TEST(Windows, ListsVisibleWindowsFrontToBack) {
  expectCases({
      {"everything", nullptr, everything, ok({safariStart, login, safariSecond})},
      {"edge touching counts", nullptr, rect(1300, 900, 5, 5), ok({safariSecond})},
      {"only the first window", nullptr, rect(10, 10, 20, 20), ok({safariStart})},
      {"rectangle with negative size", nullptr, rect(100, 100, -50, -50), ok({safariStart})},
      {"nothing inside", nullptr, rect(5000, 5000, 1, 1), ok(Json::array())},
      {"transparent and malformed entries skipped",
       [](Json& w) {
         Json& l = w["windowList"];
         // Index 0 is the host's window, so this hides Safari's first one; the next line makes
         // Login's entry unusable by removing its bounds.
         l[1]["kCGWindowAlpha"] = 0;
         l[2].erase("kCGWindowBounds");
         l.push_back(3);
         // Bounds are valid here, but the owner is the string "412" instead of a number. The entry
         // is skipped, not converted, and does not spoil the rest of the list.
         l.push_back(Json{{"kCGWindowOwnerPID", "412"}, {"kCGWindowBounds", l[3]["kCGWindowBounds"]}});
       },
       everything, ok({safariSecond})},
      {"layer is not read",
       [](Json& w) {
         // Neither a high layer nor a missing one changes the result, unlike in the "hit"
         // operation, where the layer matters.
         w["windowList"][1]["kCGWindowLayer"] = 101;
         w["windowList"][3].erase("kCGWindowLayer");
       },
       everything, ok({safariStart, login, safariSecond})},
      {"application not running", [](Json& w) { w["applications"].erase(0); }, everything,
       ok({item(false, 412, "", "", "Start Page", rect(0, 0, 800, 600)), login,
           item(false, 412, "", "", "", rect(700, 500, 600, 400))})},
  });
}

// The flag depends on the area: (500, 100, 50, 50) touches Login's window but ends at x 550,
// before the field at 600, so Login is not flagged. Without permission the windows are listed
// unflagged. If the tree can be asked but does not answer properly, the application is flagged,
// since a protected element cannot be ruled out.
TEST(Windows, FlagsApplicationsThatShowOrMayShowAProtectedElement) {
  expectCases({
      {"protected element outside the rectangle", nullptr, rect(500, 100, 50, 50),
       ok({item(false, 412, "com.apple.Safari", "Safari", "Start Page", rect(0, 0, 800, 600)),
           item(false, 533, "LoginTool", "Login", "Sign in", rect(500, 100, 400, 300))})},
      {"no permission", [](Json& w) { w["trusted"] = false; }, everything,
       ok({safariStart, item(false, 533, "LoginTool", "Login", "Sign in", rect(500, 100, 400, 300)), safariSecond})},
      {"a read fails: both windows of the application flagged",
       [](Json& w) {
         // One failed read on a button flags both Safari windows, including the second, which has
         // no accessibility entry. Login keeps its own result. The delay cases put the time limit
         // between 0.25 seconds, still accepted, and 0.3.
         w["accessibility"][0]["windows"][0]["children"][0]["AXSubrole"] = {{"code", -25200}};
       },
       everything,
       ok({item(true, 412, "com.apple.Safari", "Safari", "Start Page", rect(0, 0, 800, 600)), login,
           item(true, 412, "com.apple.Safari", "Safari", "", rect(700, 500, 600, 400))})},
      {"application that does not answer", [](Json& w) { w["accessibility"][0]["delay"] = 0.3; }, everything,
       ok({item(true, 412, "com.apple.Safari", "Safari", "Start Page", rect(0, 0, 800, 600)), login,
           item(true, 412, "com.apple.Safari", "Safari", "", rect(700, 500, 600, 400))})},
      {"application that answers just in time", [](Json& w) { w["accessibility"][0]["delay"] = 0.25; }, everything,
       ok({safariStart, login, safariSecond})},
  });
}

// A missing list is an error, while an empty one is a valid answer with no windows. The size limit
// is on the list as a whole: 513 entries are refused outright instead of being cut to 512.
TEST(Windows, RefusesAWindowListItCannotUse) {
  expectCases({
      {"locked", [](Json& w) { w["session"]["CGSSessionScreenIsLocked"] = true; }, everything, status("locked")},
      {"no window list", [](Json& w) { w.erase("windowList"); }, everything, status("error")},
      {"not a list",
       [](Json& w) {
         w["windowList"] = {{"a", 1}};
       },
       everything, status("error")},
      {"513 entries", [](Json& w) { w["windowList"] = list(513); }, everything, status("error")},
      {"512 entries", [](Json& w) { w["windowList"] = list(512); }, rect(0, 0, 10, 10), ok(Json::array())},
      {"empty", [](Json& w) { w["windowList"] = Json::array(); }, everything, ok(Json::array())},
  });
}

}  // namespace
