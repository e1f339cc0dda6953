// The "highlight" operation through real pipes: the frame of the one visible element of a window
// that carries the label, and "none" for everything else.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/child.h"
#include "tests/support/desk_world.h"

namespace {

// Requests naming this pid get "none", even when a tree exists for it.
constexpr int host = 100;
constexpr int safari = 412;
constexpr int mail = 533;

// Any pid but Safari's is named Mail. The layer is 0 for ordinary windows; the overlay case passes
// 25.
Json entry(int pid, int number, const std::vector<double>& b, int layer = 0) {
  Json e = deskworld::windowEntry(pid, number, b, layer);
  e["kCGWindowOwnerName"] = pid == safari ? "Safari" : "Mail";
  return e;
}

// Builds one node. A null title leaves AXTitle out, so the node can be found only by a description
// added afterwards.
Json control(const char* id, const char* title, std::vector<double> frame, const char* role = "AXButton") {
  Json n = {{"id", id}, {"AXRole", role}, {"frame", frame}};
  if (title) n["AXTitle"] = title;
  return n;
}

// Safari's window 304 at (0, 0, 1000, 800), partly covered by Mail's window at (700, 0, 300, 400),
// and its window 305 at (1100, 0, 300, 300).
Json baseWorld() {
  // Carries the label "Password" and has a child labelled "Inside", both of which would match if
  // protected elements were not left out.
  Json secure = control("secure", nullptr, {100, 400, 200, 20}, "AXTextField");
  secure["AXSubrole"] = "AXSecureTextField";
  secure["AXDescription"] = "Password";
  secure["children"] = {control("inside", "Inside", {100, 400, 10, 10})};
  // Title and description differ on purpose: asking for "Continue" must find this button although
  // its title is "Go".
  Json described = control("go", "Go", {100, 500, 80, 20});
  described["AXDescription"] = "Continue";
  // Each child tests one rule. The centre of coveredSend, (840, 110), lies under Mail's window,
  // while send is uncovered. The edge control ends exactly at 920 + 80 = 1000 and 780 + 20 = 800,
  // spill starts 20 points left of the window, and thin has no width. Cases edit save as child 0,
  // so it must stay first.
  Json window = {{"id", "win"},
                 {"AXRole", "AXWindow"},
                 {"AXTitle", "Start Page"},
                 {"frame", {0, 0, 1000, 800}},
                 {"children",
                  {control("save", "Save", {100, 100, 80, 20}), control("coveredSend", "Send", {800, 100, 80, 20}),
                   control("send", "Send", {100, 300, 80, 20}), secure, described,
                   control("edge", "Edge", {920, 780, 80, 20}), control("spill", "Spill", {-20, 500, 100, 20}),
                   control("thin", "Thin", {100, 600, 0, 20}), control("cafe", "Caf\u00e9", {300, 600, 80, 20})}}};
  // Its only button must be found through window 305 and not through 304.
  Json second = {{"id", "second"},
                 {"AXRole", "AXWindow"},
                 {"frame", {1100, 0, 300, 300}},
                 {"children", {control("elsewhere", "Elsewhere", {1150, 50, 80, 20})}}};
  // Front to back: Mail's window is listed before Safari's and therefore covers it where they
  // overlap.
  return {{"session", deskworld::unlockedSession()},
          {"parentPid", host},
          {"trusted", true},
          {"windowList",
           {entry(mail, 9, {700, 0, 300, 400}), entry(safari, 304, {0, 0, 1000, 800}),
            entry(safari, 305, {1100, 0, 300, 300})}},
          {"accessibility", {{{"pid", safari}, {"windows", {window, second}}}}}};
}

Json& children(Json& w) { return w["accessibility"][0]["windows"][0]["children"]; }

// Lays the case's keys over the fixed id and operation. There are no defaults for pid, label or
// window, so a case tests a missing key simply by leaving it out.
Json request(Json keys) {
  Json r = {{"id", 1}, {"op", "highlight"}};
  r.update(keys);
  return r;
}

Json ask(const Json& world, const Json& req) { return e2e::replyTo(DESK_HELPER, world, req); }

Json found(double x, double y, double w, double h) {
  return {{"id", 1}, {"status", "ok"}, {"frame", {{"x", x}, {"y", y}, {"width", w}, {"height", h}}}};
}
const Json none = {{"id", 1}, {"status", "none"}};
// The frame of the save button in the base world, the usual expected answer.
const Json saveFrame = found(100, 100, 80, 20);

struct Case {
  const char* name;
  Json keys;
  Json reply;
  // Edits the base world first; null when the request alone makes the case.
  std::function<void(Json&)> change = nullptr;
};

// A fresh world for each case keeps one case's edit out of the next.
void expectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    Json w = baseWorld();
    if (c.change) c.change(w);
    EXPECT_EQ(ask(w, request(c.keys)), c.reply) << c.name;
  }
}

// An element qualifies if its title or description equals the label, it lies wholly inside the
// window with some area, and its centre is not covered. Qualifying comes before counting: of the
// two "Send" buttons the covered one drops out, which leaves a single answer.
TEST(Highlight, FindsTheOneVisibleLabelledElementOfTheWindow) {
  expectCases({
      {"by title", {{"pid", safari}, {"label", "Save"}, {"window", "304"}}, saveFrame},
      {"by description when the title differs",
       {{"pid", safari}, {"label", "Continue"}, {"window", "304"}},
       found(100, 500, 80, 20)},
      {"the covered one of two does not qualify",
       {{"pid", safari}, {"label", "Send"}, {"window", "304"}},
       found(100, 300, 80, 20)},
      {"flush with the window's right and bottom edges",
       {{"pid", safari}, {"label", "Edge"}, {"window", "304"}},
       found(920, 780, 80, 20)},
      {"canonically equivalent label",
       {{"pid", safari}, {"label", "Cafe\u0301"}, {"window", "304"}},
       found(300, 600, 80, 20)},
      {"in the other window, asked by its number",
       {{"pid", safari}, {"label", "Elsewhere"}, {"window", "305"}},
       found(1150, 50, 80, 20)},
      {"a negative size is reported as magnitudes",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       found(180, 120, 80, 20),
       [](Json& w) {
         // This covers the same area as before, x 100 to 180 and y 100 to 120, but is measured
         // from the opposite corner. Only the signs of the size are dropped; the origin is
         // reported as read, at (180, 120).
         children(w)[0]["frame"] = {180, 120, -80, -20};
       }},
      {"children of a match are searched: two matches",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       none,
       [](Json& w) {
         // The inner button lies within the outer one and is visible too. Stopping at the first
         // match would miss it and report a frame that is not unique.
         children(w)[0]["children"] = {control("save2", "Save", {110, 105, 20, 10})};
       }},
      {"two visible elements with the label",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       none,
       [](Json& w) {
         // Both buttons are visible, and the operation does not choose between them.
         children(w).push_back(control("save2", "Save", {300, 100, 80, 20}));
       }},
      {"partly outside the window", {{"pid", safari}, {"label", "Spill"}, {"window", "304"}}, none},
      {"zero width", {{"pid", safari}, {"label", "Thin"}, {"window", "304"}}, none},
      {"in another window of the application", {{"pid", safari}, {"label", "Elsewhere"}, {"window", "304"}}, none},
      {"the window itself carries the label",
       {{"pid", safari}, {"label", "Start Page"}, {"window", "304"}},
       found(0, 0, 1000, 800)},
  });
}

// Unlike the fill operation, a protected or unreadable element does not end the search: it is left
// out together with everything below it.
TEST(Highlight, NeverReportsOrEntersAProtectedElement) {
  expectCases({
      {"secure text field by its description", {{"pid", safari}, {"label", "Password"}, {"window", "304"}}, none},
      {"an element inside it", {{"pid", safari}, {"label", "Inside"}, {"window", "304"}}, none},
      {"secure by role",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       none,
       [](Json& w) { children(w)[0]["AXRole"] = "AXSecureTextField"; }},
      {"a subtree without a role is skipped, the rest searched",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       saveFrame,
       [](Json& w) {
         // The skipped subtree holds a second visible "Save". If it were entered, two matches
         // would give "none", so the expected frame proves that it was not.
         children(w).push_back({{"id", "roleless"},
                                {"frame", {0, 0, 1000, 800}},
                                {"children", {control("save2", "Save", {300, 100, 80, 20})}}});
       }},
      {"a subtree whose subrole read fails is skipped",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       saveFrame,
       [](Json& w) {
         Json g = control("group", nullptr, {0, 0, 1000, 800}, "AXGroup");
         // The same proof, with a role that can be read and a subrole that cannot.
         g["AXSubrole"] = {{"code", -25208}};
         g["children"] = {control("save2", "Save", {300, 100, 80, 20})};
         children(w).push_back(g);
       }},
  });
}

// When an element's children cannot be read, it counts as having none. The hidden "Save" makes
// this visible in the reply: unread, it leaves one match; read, it makes two.
TEST(Highlight, AFailedChildReadMakesALeafAndTheSearchGoesOn) {
  expectCases({
      {"children read times out",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       saveFrame,
       [](Json& w) {
         Json g = control("slow", nullptr, {0, 0, 1000, 800}, "AXGroup");
         // The answer refers to save2 by id, while the node itself is defined under children on
         // the next line. At 0.2 s the answer comes too late.
         g["AXChildren"] = {{"delay", 0.2}, {"value", {{{"element", "save2"}}}}};
         g["children"] = {control("save2", "Save", {300, 100, 80, 20})};
         children(w).push_back(g);
       }},
      {"children answer just in time",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       none,
       [](Json& w) {
         Json g = control("slow", nullptr, {0, 0, 1000, 800}, "AXGroup");
         // At 0.15 s the answer is still taken, so save2 is found and the label is no longer
         // unique.
         g["AXChildren"] = {{"delay", 0.15}, {"value", {{{"element", "save2"}}}}};
         g["children"] = {control("save2", "Save", {300, 100, 80, 20})};
         children(w).push_back(g);
       }},
      {"the application's windows cannot be read",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       none,
       [](Json& w) {
         // This failure is not passed over: without the list of windows there is nothing to
         // search.
         w["accessibility"][0]["AXWindows"] = {{"code", -25204}};
       }},
  });
}

// A match found early is not enough, because elements not yet visited could hold another one. Past
// the limit the match is given up.
TEST(Highlight, GivesUpPastTheElementBudgetEvenAfterAMatch) {
  // The window and its children: the last child is visited second, so the match comes early.
  auto withLeaves = [](int leaves) {
    return [leaves](Json& w) {
      Json list = Json::array();
      for (int i = 0; i < leaves; ++i)
        list.push_back(control(std::string("l").append(std::to_string(i)).c_str(), nullptr, {1, 1, 1, 1}));
      // Appended last so that it is the early match; the leaves have no title and cannot match.
      list.push_back(control("save", "Save", {100, 100, 80, 20}));
      // Replaces the whole list of windows, so the count is the window, the leaves and this one
      // button: 1 + 1998 + 1 = 2000.
      w["accessibility"][0]["windows"] = {
          {{"id", "win"}, {"AXRole", "AXWindow"}, {"frame", {0, 0, 1000, 800}}, {"children", list}}};
    };
  };
  expectCases({
      {"2000 elements", {{"pid", safari}, {"label", "Save"}, {"window", "304"}}, saveFrame, withLeaves(1998)},
      {"2001 elements", {{"pid", safari}, {"label", "Save"}, {"window", "304"}}, none, withLeaves(1999)},
  });
}

// Everything refused here gets the same "none" as a label that is not found, including a locked
// screen and a missing permission, which the focusedApp operation reports separately. The window
// must be given as text: the number 304 is refused, and 4294967600 is 2^32 + 304, which must not
// wrap round to 304.
TEST(Highlight, RefusesWithNone) {
  expectCases({
      {"overlay over the element's centre",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       none,
       [](Json& w) {
         // In front of everything and covering x 90 to 190 and y 90 to 130, so the centre of the
         // save button, (140, 110), is hidden.
         w["windowList"].insert(w["windowList"].begin(), entry(mail, 20, {90, 90, 100, 40}, 25));
         // Appended so that Safari's tree keeps index 0, where the children helper looks for it.
         w["accessibility"].push_back({{"pid", mail}, {"code", -25204}});
       }},
      {"screen locked",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       none,
       [](Json& w) { w["session"]["CGSSessionScreenIsLocked"] = true; }},
      {"no permission",
       {{"pid", safari}, {"label", "Save"}, {"window", "304"}},
       none,
       [](Json& w) { w["trusted"] = false; }},
      {"empty label", {{"pid", safari}, {"label", ""}, {"window", "304"}}, none},
      {"no label", {{"pid", safari}, {"window", "304"}}, none},
      {"the host app",
       {{"pid", host}, {"label", "Save"}, {"window", "304"}},
       none,
       [](Json& w) { w["accessibility"][0]["pid"] = host; }},
      {"no window", {{"pid", safari}, {"label", "Save"}}, none},
      {"window given as a number", {{"pid", safari}, {"label", "Save"}, {"window", 304}}, none},
      {"window not a number", {{"pid", safari}, {"label", "Save"}, {"window", "30x"}}, none},
      {"window 0 even when the list has one",
       {{"pid", safari}, {"label", "Save"}, {"window", "0"}},
       none,
       [](Json& w) { w["windowList"][1]["kCGWindowNumber"] = 0; }},
      {"window past 32 bits", {{"pid", safari}, {"label", "Save"}, {"window", "4294967600"}}, none},
  });
}

// A fraction is dropped, so 412.9 means 412, and 0.9 becomes 0, which is refused. The range is
// checked before narrowing: 4294967708 is 2^32 + 412 and would otherwise turn into Safari's pid,
// and 2147483648 is 2^31, the first value a signed 32-bit number cannot hold. The fill operation
// is stricter and refuses 412.5.
TEST(Highlight, ThePidIsTruncatedNeverWrapped) {
  expectCases({
      {"fraction truncated", {{"pid", 412.9}, {"label", "Save"}, {"window", "304"}}, saveFrame},
      {"window with leading zero and sign", {{"pid", safari}, {"label", "Save"}, {"window", "+0304"}}, saveFrame},
      {"2^32 + 412 is not 412", {{"pid", 4294967708.0}, {"label", "Save"}, {"window", "304"}}, none},
      {"2^32 + 412 as an integer", {{"pid", 4294967708}, {"label", "Save"}, {"window", "304"}}, none},
      {"just past the 32-bit range", {{"pid", 2147483648.0}, {"label", "Save"}, {"window", "304"}}, none},
      {"huge", {{"pid", 1e300}, {"label", "Save"}, {"window", "304"}}, none},
      {"negative", {{"pid", -412}, {"label", "Save"}, {"window", "304"}}, none},
      {"a fraction below one", {{"pid", 0.9}, {"label", "Save"}, {"window", "304"}}, none},
      {"missing", {{"label", "Save"}, {"window", "304"}}, none},
      {"text", {{"pid", "412"}, {"label", "Save"}, {"window", "304"}}, none},
  });
}

}  // namespace
