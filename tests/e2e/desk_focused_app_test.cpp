// The "focusedApp" operation through real pipes: the frontmost application, its focused window,
// and whether the focused element is a password field, failing closed when that cannot be told.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/child.h"
#include "tests/support/desk_world.h"

namespace {

// The application that counts as the helper's own: when it is frontmost, the reply is "own"
// instead of a window.
constexpr int host = 100;
constexpr int safari = 412;

// Focus starts on the first child, the plain text field. The password field has the same role and
// differs only in its subrole, so the role alone would not reveal it.
Json baseWorld() {
  return deskworld::safariSignIn(
      host, safari,
      {{{"id", "field"}, {"AXRole", "AXTextField"}, {"AXValue", "ana@example.com"}, {"frame", {100, 100, 200, 20}}},
       {{"id", "password"},
        {"AXRole", "AXTextField"},
        {"AXSubrole", "AXSecureTextField"},
        {"frame", {100, 140, 200, 20}}}});
}

// Takes Safari's tree by position and returns a reference, so that cases edit the world in place.
Json& tree(Json& w) { return w["accessibility"][0]; }
Json& window(Json& w) { return tree(w)["windows"][0]; }

Json ask(const Json& world) { return e2e::replyTo(DESK_HELPER, world, {{"id", 1}, {"op", "focusedApp"}}); }

// The defaults describe the unedited base world; a case passes only what its change should alter
// in the reply.
Json ok(bool isProtected, const char* title = "Sign in", const char* app = "Safari",
        Json frame = {{"x", 10}, {"y", 20}, {"width", 800}, {"height", 600}}) {
  return {
      {"id", 1},
      {"status", "ok"},
      {"window", {{"pid", safari}, {"appId", "com.apple.Safari"}, {"app", app}, {"title", title}, {"frame", frame}}},
      {"chain", {{{"protected", isProtected}}}}};
}
Json status(const char* s) { return {{"id", 1}, {"status", s}}; }

struct Case {
  const char* name;
  // Null leaves the base world as it is.
  std::function<void(Json&)> change;
  Json reply;
};

// Runs each case on a fresh world with the same fixed request, so a reply depends on the world
// alone.
void expectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    Json w = baseWorld();
    if (c.change) c.change(w);
    EXPECT_EQ(ask(w), c.reply) << c.name;
  }
}

// A change that makes the read of the focused element answer `answer`.
std::function<void(Json&)> focusAnswering(Json answer) {
  // The answer is assigned as a copy, so the returned function can be called again.
  return [answer = std::move(answer)](Json& w) { tree(w)["AXFocusedUIElement"] = answer; };
}

// Here "nothing is focused" and "cannot tell" part ways. Codes -25205, -25208 and -25212, a null
// and a text all mean there is no focused element, so the reply says unprotected; an element that
// exists but has no readable role is reported as protected.
TEST(FocusedApp, TellsWhetherTheFocusedElementIsProtected) {
  expectCases({
      {"a plain text field", nullptr, ok(false)},
      {"a password field", [](Json& w) { tree(w)["focusedElement"] = "password"; }, ok(true)},
      {"a focused element whose role cannot be read", [](Json& w) { window(w)["children"][0].erase("AXRole"); },
       ok(true)},
      {"nothing has focus", [](Json& w) { tree(w).erase("focusedElement"); }, ok(false)},
      {"focus unsupported", focusAnswering({{"code", -25205}}), ok(false)},
      {"focus not implemented", focusAnswering({{"code", -25208}}), ok(false)},
      {"focus with no value", focusAnswering({{"code", -25212}}), ok(false)},
      {"focus read succeeds with nothing", focusAnswering(nullptr), ok(false)},
      {"focus read succeeds with a text", focusAnswering("field"), ok(false)},
  });
}

// Failing to read the focus does not fail the request: the window is still reported, with
// protected set to true. The time limit is inclusive, so an answer at 0.2 s is used and one at
// 0.21 s is not.
TEST(FocusedApp, AFocusReadThatFailsCountsAsAPasswordField) {
  expectCases({
      {"cannot complete", focusAnswering({{"code", -25204}}), ok(true)},
      {"failure", focusAnswering({{"code", -25200}}), ok(true)},
      {"invalid element", focusAnswering({{"code", -25202}}), ok(true)},
      {"time-out past 0.2 s", focusAnswering({{"delay", 0.21}, {"value", {{"element", "field"}}}}), ok(true)},
      {"answer at exactly 0.2 s", focusAnswering({{"delay", 0.2}, {"value", {{"element", "field"}}}}), ok(false)},
      {"focused element gone", [](Json& w) { window(w)["children"][0]["gone"] = true; }, ok(true)},
  });
}

// A missing detail is replaced rather than refused: the bundle identifier stands in for the name,
// and an empty text for a title that is absent or not text.
TEST(FocusedApp, TheWindowSummary) {
  // One unit over the limit, so exactly the last one must be cut.
  std::string longTitle(4001, 'a');
  expectCases({
      {"no localized name", [](Json& w) { w["applications"][0].erase("name"); },
       ok(false, "Sign in", "com.apple.Safari")},
      {"empty title", [](Json& w) { window(w)["AXTitle"] = ""; }, ok(false, "")},
      {"no title", [](Json& w) { window(w).erase("AXTitle"); }, ok(false, "")},
      {"title not text", [](Json& w) { window(w)["AXTitle"] = 3; }, ok(false, "")},
      {"title clipped to 4000 units", [&](Json& w) { window(w)["AXTitle"] = longTitle; },
       ok(false, std::string(4000, 'a').c_str())},
      {"frame exactly as read",
       [](Json& w) {
         // Position and size are given as separate answers here. The negative width must come
         // through as -800, whereas the highlight operation reports magnitudes.
         window(w)["AXPosition"] = {{"point", {-1440.5, 20}}};
         window(w)["AXSize"] = {{"size", {-800, 600}}};
       },
       ok(false, "Sign in", "Safari", {{"x", -1440.5}, {"y", 20}, {"width", -800}, {"height", 600}})},
  });
}

// The lock is checked before the permission, and the two have replies of their own. Once past
// them, an application or window that cannot be fully identified gives "none", even if only its
// frame is missing.
TEST(FocusedApp, RefusesInOrder) {
  expectCases({
      {"locked", [](Json& w) { w["session"]["CGSSessionScreenIsLocked"] = true; }, status("locked")},
      {"locked before permission",
       [](Json& w) {
         // With both conditions broken, the reply shows which one is checked first.
         w["session"]["CGSSessionScreenIsLocked"] = true;
         w["trusted"] = false;
       },
       status("locked")},
      {"no permission", [](Json& w) { w["trusted"] = false; }, status("denied")},
      {"no frontmost application", [](Json& w) { w.erase("frontmost"); }, status("none")},
      {"no bundle identifier", [](Json& w) { w["applications"][0].erase("bundleId"); }, status("none")},
      {"empty bundle identifier", [](Json& w) { w["applications"][0]["bundleId"] = ""; }, status("none")},
      {"the host app", [](Json& w) { w["frontmost"] = host; }, status("own")},
      {"no focused window", [](Json& w) { tree(w).erase("focusedWindow"); }, status("none")},
      {"focused window read times out",
       [](Json& w) {
         // The window named here is the right one, so only the late answer can lead to "none".
         tree(w)["AXFocusedWindow"] = {{"delay", 0.3}, {"value", {{"element", "win"}}}};
       },
       status("none")},
      {"focused window without a frame", [](Json& w) { window(w).erase("frame"); }, status("none")},
      {"not active", [](Json& w) { w["applications"][0]["active"] = false; }, status("none")},
      {"application without a tree does not answer", [](Json& w) { w.erase("accessibility"); }, status("none")},
  });
}

}  // namespace
