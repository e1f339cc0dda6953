// The "hit" operation through real pipes: what lies under a point, every status and the walk.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/child.h"
#include "tests/support/desk_world.h"

namespace {

// Starts from one simulated desktop, changes a copy of it for each case, sends the helper a single
// "hit" request and compares the entire JSON reply with the expected one. The world builders give
// the input, `summary`, `hitReply` and `ok` build the expected output, and `expectCases` joins the
// two. The tests go from outside in: refusals first, then the described path, then text limits,
// walk length, and disagreement between the accessibility tree and the window list. Process 100 is
// both the world's `parentPid` and the owner of the windows that the helper must answer with
// "own".
constexpr int host = 100;
constexpr int safari = 412;

// Leaving `name` null leaves `kCGWindowName` out entirely, which is not the same input as an empty
// title. The owner name is "Safari" for pid 412 and "Other" for other pids, so a case that needs
// another owner overwrites it afterwards.
Json entry(int pid, int number, const std::vector<double>& b, int layer = 0, const char* name = nullptr) {
  Json e = deskworld::windowEntry(pid, number, b, layer);
  e["kCGWindowOwnerName"] = pid == safari ? "Safari" : "Other";
  if (name) e["kCGWindowName"] = name;
  return e;
}

// A null role leaves `AXRole` out, and an empty child list leaves `children` out. The id is what
// the scripted `atPoint` answers use to name an element, as with "win".
Json node(const char* id, const char* role, std::vector<double> frame, Json children = Json::array()) {
  Json n = {{"id", id}, {"frame", frame}};
  if (role) n["AXRole"] = role;
  if (!children.empty()) n["children"] = std::move(children);
  return n;
}

// Safari's one window at (0, 0, 1000, 800): a toolbar with the address field, and a web page with
// a group holding a link, and a password field.
Json safariWindow() {
  Json link = node("link", "AXLink", {100, 100, 200, 20});
  link["AXTitle"] = "More information";
  link["AXHelp"] = "Opens the page";
  Json password = node("password", "AXTextField", {100, 400, 200, 20});
  // This subrole is what makes the field protected: its role alone is the same as that of the
  // address field, which is described with its value.
  password["AXSubrole"] = "AXSecureTextField";
  Json web =
      node("web", "AXWebArea", {0, 50, 1000, 700}, {node("group", "AXGroup", {0, 50, 1000, 300}, {link}), password});
  web["AXTitle"] = "Example Domain";
  // A URL value is written as an object with a `url` key. A plain string at the same place counts
  // as a value of another type, and a case below relies on that difference.
  web["AXURL"] = {{"url", "https://example.com/"}};
  Json address = node("address", "AXTextField", {100, 10, 600, 30});
  address["AXDescription"] = "Address";
  address["AXValue"] = "example.com";
  Json window =
      node("win", "AXWindow", {0, 0, 1000, 800}, {node("toolbar", "AXToolbar", {0, 0, 1000, 50}, {address}), web});
  window["AXTitle"] = "Example Domain — Safari";
  return window;
}

// The window list calls the window "Start Page" while the accessibility tree calls it "Example
// Domain — Safari". The titles differ on purpose of the checks: a reply's title shows which source
// it was taken from.
Json baseWorld() {
  return {{"session", deskworld::unlockedSession()},
          {"parentPid", host},
          {"trusted", true},
          {"applications", Json::array({{{"pid", safari},
                                         {"bundleId", "com.apple.Safari"},
                                         {"name", "Safari"},
                                         {"policy", 0},
                                         {"bundlePath", "/Applications/Safari.app"},
                                         {"executablePath", "/Applications/Safari.app/Contents/MacOS/Safari"}},
                                        deskworld::application(host, "com.example.host", "Host")})},
          {"windowList", Json::array({entry(safari, 11, {0, 0, 1000, 800}, 0, "Start Page")})},
          {"accessibility", Json::array({{{"pid", safari}, {"windows", Json::array({safariWindow()})}}})}};
}

// Both accessors return references into the world passed in, so assignments through them change
// that world. Below the window, child 0 is the toolbar and child 1 the web area, until a case
// replaces the children.
Json& safariTree(Json& w) { return w["accessibility"][0]; }
Json& win(Json& w) { return safariTree(w)["windows"][0]; }

// The default title is the accessibility one, expected once the window has been matched. Replies
// that fail before that point carry the window list's "Start Page" instead.
Json summary(const char* title = "Example Domain — Safari") {
  return {{"pid", safari},
          {"path", "/Applications/Safari.app"},
          {"appId", "com.apple.Safari"},
          {"app", "Safari"},
          {"title", title},
          {"frame", {{"x", 0}, {"y", 0}, {"width", 1000}, {"height", 800}}}};
}

Json rect(double x, double y, double w, double h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

// Without a window the key is absent rather than null. As replies are compared whole, a refusal
// that also described a window would fail its case.
Json hitReply(const char* status, std::optional<Json> window = std::nullopt) {
  Json r = {{"id", 1}, {"status", status}};
  if (window) r["window"] = *window;
  return r;
}

// `extra` is merged at the top level of the reply, so page title and address sit beside `chain`,
// not inside one of its elements.
Json ok(Json chain, Json extra = Json::object()) {
  Json r = hitReply("ok", summary());
  r["chain"] = std::move(chain);
  r.update(extra);
  return r;
}

// The base world's answer at the link (150, 105): the link, its group and the web area, with the page.
Json linkInPage() {
  return ok({{{"role", "AXLink"},
              {"frame", rect(100, 100, 200, 20)},
              {"name", "More information"},
              {"description", "Opens the page"}},
             {{"role", "AXGroup"}, {"frame", rect(0, 50, 1000, 300)}},
             {{"role", "AXWebArea"}, {"frame", rect(0, 50, 1000, 700)}}},
            {{"pageTitle", "Example Domain"}, {"pageUrl", "https://example.com/"}});
}

// One protected element on the path replaces the entire chain with this single entry, with no
// role, frame or value. The page fields vanish too: the password field at (150, 405) lies inside
// the web area, yet its expected reply has neither title nor address.
const Json protectedChain = Json::array({{{"protected", true}}});

struct Case {
  const char* name;
  // Edits the case's own copy of the base world; a null function leaves it as built.
  std::function<void(Json&)> change;
  double x, y;
  Json reply;
};

Json hitAt(const Json& world, double x, double y) {
  return e2e::replyTo(DESK_HELPER, world, {{"id", 1}, {"op", "hit"}, {"x", x}, {"y", y}});
}

// Builds a new world for each case, so edits such as erased keys or inserted windows never reach
// the next one. `EXPECT_EQ` lets the remaining cases run after a mismatch, and the case name tells
// which one failed.
void expectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    Json w = baseWorld();
    if (c.change) c.change(w);
    EXPECT_EQ(hitAt(w, c.x, c.y), c.reply) << c.name;
  }
}

TEST(Hit, RefusesBeforeLookingIntoAnything) {
  expectCases({
      {"locked", [](Json& w) { w["session"]["CGSSessionScreenIsLocked"] = true; }, 150, 105, hitReply("locked")},
      {"no session", [](Json& w) { w.erase("session"); }, 150, 105, hitReply("locked")},
      {"no permission", [](Json& w) { w["trusted"] = false; }, 150, 105, hitReply("denied")},
      {"nothing there", nullptr, 1500, 105, hitReply("none")},
      {"no window list", [](Json& w) { w["windowList"] = nullptr; }, 150, 105, hitReply("none")},
      {"host window",
       [](Json& w) {
         // The window list runs front to back, so inserting at the beginning puts this window
         // above Safari's. It covers (150, 105), and the host's own window is answered without any
         // details.
         w["windowList"].insert(w["windowList"].begin(), entry(host, 5, {0, 0, 400, 400}));
       },
       150, 105, hitReply("own")},
      {"transparent window above",
       [](Json& w) {
         Json e = entry(600, 5, {0, 0, 400, 400});
         // At alpha 0.01 the window is passed over although it covers the point, so the answer is
         // the link beneath it.
         e["kCGWindowAlpha"] = 0.01;
         w["windowList"].insert(w["windowList"].begin(), e);
       },
       150, 105, linkInPage()},
      {"host pop-up menu above",
       [](Json& w) {
         // The same host window at layer 101 no longer gives "own": it is skipped, and Safari's
         // link beneath is described.
         w["windowList"].insert(w["windowList"].begin(), entry(host, 5, {0, 0, 400, 400}, 101));
       },
       150, 105, linkInPage()},
      {"menu-bar extra that does not answer",
       [](Json& w) {
         // The item spans x 140 to 170 and y 100 to 122, so it contains (150, 105) and lies above
         // Safari's window.
         w["windowList"].insert(w["windowList"].begin(), entry(77, 5, {140, 100, 30, 22}, 25));
         w["windowList"][0]["kCGWindowOwnerName"] = "Raycast";
         // A delay of 1.5 seconds is too long for the helper to wait. It cannot tell whether the
         // item or the window beneath is meant, so it answers "ambiguous" with the layer, error
         // code and owner name.
         w["accessibility"].push_back({{"pid", 77}, {"delay", 1.5}, {"windows", Json::array()}});
       },
       150, 105,
       Json{{"id", 1}, {"status", "ambiguous"}, {"over", {{"layer", 25}, {"ax", -25204}, {"owner", "Raycast"}}}}},
  });
}

// The chain runs from the deepest element outward and stops before the window, so a point on the
// window itself gives an empty chain. Elements that cannot be shown to be unprotected, because a
// role or subrole read fails, are treated like protected ones.
TEST(Hit, DescribesThePathUpToTheWindow) {
  expectCases({
      {"address field in the toolbar", nullptr, 150, 20,
       ok({{{"role", "AXTextField"}, {"frame", rect(100, 10, 600, 30)}, {"name", "Address"}, {"value", "example.com"}},
           {{"role", "AXToolbar"}, {"frame", rect(0, 0, 1000, 50)}}})},
      {"the window itself", nullptr, 5, 790, ok(Json::array())},
      {"password field", nullptr, 150, 405, ok(protectedChain)},
      {"role unreadable on the path", [](Json& w) { win(w)["children"][1]["children"][0].erase("AXRole"); }, 150, 105,
       ok(protectedChain)},
      {"secure subrole on the window", [](Json& w) { win(w)["AXSubrole"] = "AXSecureTextField"; }, 150, 20,
       ok(protectedChain)},
      {"window subrole read fails",
       [](Json& w) {
         // An object with a `code` makes the read fail with that error, unlike an absent subrole,
         // which is the normal state of this window and does no harm.
         win(w)["AXSubrole"] = {{"code", -25204}};
       },
       5, 790, ok(protectedChain)},
      {"empty page title", [](Json& w) { win(w)["children"][1]["AXTitle"] = ""; }, 400, 600,
       ok({{{"role", "AXWebArea"}, {"frame", rect(0, 50, 1000, 700)}}},
          {{"pageTitle", ""}, {"pageUrl", "https://example.com/"}})},
      {"no page title, address not a URL",
       [](Json& w) {
         // With the title missing and the address a plain string, both page fields are left out of
         // the reply. The case before shows that a title which is present but empty is still
         // reported as "".
         win(w)["children"][1].erase("AXTitle");
         win(w)["children"][1]["AXURL"] = "https://example.com/";
       },
       400, 600, ok({{{"role", "AXWebArea"}, {"frame", rect(0, 50, 1000, 700)}}})},
      {"window list title kept when the window's own is empty", [](Json& w) { win(w)["AXTitle"] = ""; }, 5, 790,
       [] {
         Json r = ok(Json::array());
         // An empty accessibility title does not overwrite the one from the window list.
         r["window"]["title"] = "Start Page";
         return r;
       }()},
      {"no title anywhere",
       [](Json& w) {
         win(w).erase("AXTitle");
         w["windowList"][0].erase("kCGWindowName");
       },
       5, 790,
       [] {
         Json r = ok(Json::array());
         // With neither source giving a title the key stays in the reply, holding an empty string.
         r["window"]["title"] = "";
         return r;
       }()},
      {"window title clipped", [](Json& w) { win(w)["AXTitle"] = std::string(3999, 'a') + "\xF0\x9F\x98\x80"; }, 5, 790,
       [] {
         Json r = ok(Json::array());
         // The title is 3999 letters plus an emoji that takes two UTF-16 units, 4001 in all.
         // Cutting at 4000 units splits the emoji's surrogate pair, and the lone half comes out as
         // U+FFFD.
         r["window"]["title"] = std::string(3999, 'a') + "\xEF\xBF\xBD";
         return r;
       }()},
      {"application unknown to the workspace", [](Json& w) { w["applications"].erase(0); }, 5, 790,
       [] {
         Json r = ok(Json::array());
         // Path, identifier and name come from the workspace's application entry. The window list
         // still gives "Safari" as owner name here, but it is not used to fill the gap.
         r["window"]["path"] = "";
         r["window"]["appId"] = "";
         r["window"]["app"] = "";
         return r;
       }()},
  });
}

// The two limits work differently: a long title is shortened, while an address that is too long is
// dropped, since a shortened address would be a different one.
TEST(Hit, PageTitleAndAddressLimits) {
  std::string title;
  for (int i = 0; i < 300; ++i) title += "e\xCC\x81";  // e + combining acute: one character, two units
  // The expected title holds 200 characters but 400 UTF-16 units, so a cut that counted units, or
  // one that split a letter from its accent, would fail.
  std::string longTitle200;
  for (int i = 0; i < 200; ++i) longTitle200 += "e\xCC\x81";
  const std::string base = "https://example.com/?q=";
  // The base is 23 characters long, so 2025 letters are added to reach exactly 2048.
  const std::string url2048 = base + std::string(2048 - base.size(), 'a');
  auto page = [](std::string t, std::string u) {
    // Captures copies, because the returned function runs after `page` has returned and its
    // parameters are gone.
    return [t, u](Json& w) {
      win(w)["children"][1]["AXTitle"] = t;
      win(w)["children"][1]["AXURL"] = {{"url", u}};
    };
  };
  const Json web = {{{"role", "AXWebArea"}, {"frame", rect(0, 50, 1000, 700)}}};
  expectCases({
      {"300 characters cut to 200, address at the limit", page(title, url2048), 400, 600,
       ok(web, {{"pageTitle", longTitle200}, {"pageUrl", url2048}})},
      {"address one unit over", page("T", url2048 + "a"), 400, 600, ok(web, {{"pageTitle", "T"}})},
  });
}

// A window holding a path of `depth` nested groups, the deepest under the point; the element at
// position `webAt` (1 = the deepest) is a web area.
std::function<void(Json&)> deepPath(int depth, int webAt = 0) {
  // Captures by value for the same reason: the function is called later, from `expectCases`. Every
  // group has the window's full frame, so (500, 400) lies inside all of them.
  return [=](Json& w) {
    Json inner;
    for (int i = 1; i <= depth; ++i) {
      // Appended rather than "g" + string: g++ 12 warns falsely (-Wrestrict) on the latter at -O2.
      const std::string id = std::string("g").append(std::to_string(i));
      Json n = {{"id", id}, {"AXRole", i == webAt ? "AXWebArea" : "AXGroup"}, {"frame", {0, 0, 1000, 800}}};
      if (i == webAt) {
        n["AXTitle"] = "Deep page";
        n["AXURL"] = {{"url", "https://deep.example/"}};
      }
      // Builds from the inside out: each pass wraps the element made before it. On the first pass
      // `inner` is still null, and the deepest element gets no children.
      if (!inner.is_null()) n["children"] = Json::array({inner});
      inner = std::move(n);
    }
    // Replaces toolbar and web page, leaving the nested path as the window's only content.
    win(w)["children"] = Json::array({inner});
  };
}

Json groups(int n) {
  Json chain = Json::array();
  for (int i = 0; i < n; ++i) chain.push_back({{"role", "AXGroup"}, {"frame", rect(0, 0, 1000, 800)}});
  return chain;
}

// The chain keeps the eight deepest elements, but the walk goes on above them: with the web area
// tenth, its title and address are still reported. From the deepest of 64 groups, 64 parent reads
// reach the window; with 65 groups the limit comes first and the reply is an error that names the
// window.
TEST(Hit, TheWalkKeepsEightAndGivesUpAfterSixtyFourSteps) {
  expectCases({
      {"12 elements, web area tenth", deepPath(12, 10), 500, 400,
       ok(groups(8), {{"pageTitle", "Deep page"}, {"pageUrl", "https://deep.example/"}})},
      {"window reached by the 64th step", deepPath(64), 500, 400, ok(groups(8))},
      {"window reached by the 64th step is not tested",
       [](Json& w) {
         deepPath(64)(w);
         // The failing subrole read shows whether the window was tested. With 64 groups the last
         // step arrives at the window and the walk ends there, so the chain is unaffected; with 63
         // a step is left and the result is the protected chain.
         win(w)["AXSubrole"] = {{"code", -25204}};
       },
       500, 400, ok(groups(8))},
      {"window reached by the 63rd step is tested",
       [](Json& w) {
         deepPath(63)(w);
         win(w)["AXSubrole"] = {{"code", -25204}};
       },
       500, 400, ok(protectedChain)},
      {"window beyond 64 steps", deepPath(65), 500, 400, hitReply("error", summary())},
  });
}

TEST(Hit, DisagreementsWithTheWindowListAreErrors) {
  auto framed = [](double dx, double dy, double dw, double dh) {
    // The arguments are offsets from the listed bounds (0, 0, 1000, 800), so `framed(0, 0, 0, -2)`
    // gives a height of 798. Differences up to 1.9 are accepted, a difference of 2 in one value is
    // not.
    return [=](Json& w) { win(w)["frame"] = {dx, dy, 1000 + dw, 800 + dh}; };
  };
  // Carries the window list's title, because the accessibility window was not accepted as the same
  // one and its title is not used.
  auto error = hitReply("error", summary("Start Page"));
  expectCases({
      {"frame 1.5 points off", framed(1.5, -1.5, 1.9, -1.9), 5, 790, ok(Json::array())},
      {"x 2 points off", framed(2, 0, 0, 0), 5, 790, error},
      {"height 2 points off", framed(0, 0, 0, -2), 5, 790, error},
      {"window has no frame", [](Json& w) { win(w).erase("frame"); }, 5, 790, error},
      {"lookup fails",
       [](Json& w) {
         // `atPoint` scripts the answer to the position lookup, in place of an answer from the
         // frames in the tree.
         safariTree(w)["atPoint"] = {{{"code", -25200}}};
       },
       5, 790, error},
      {"lookup times out",
       [](Json& w) {
         // The answer itself would be right, but it takes 0.5 seconds and counts as failed. The
         // next case shows that 0.2 seconds is still in time.
         safariTree(w)["atPoint"] = {{{"code", 0}, {"delay", 0.5}, {"element", "win"}}};
       },
       5, 790, error},
      {"lookup answers in time",
       [](Json& w) {
         safariTree(w)["atPoint"] = {{{"delay", 0.2}, {"element", "win"}}};
       },
       5, 790, ok(Json::array())},
      {"nothing at the point",
       [](Json& w) {
         safariTree(w)["atPoint"] = {{{"code", -25212}}};
       },
       5, 790, error},
      {"element of another process",
       [](Json& w) {
         w["accessibility"].push_back({{"pid", 88}, {"windows", {{{"id", "shared"}, {"AXRole", "AXGroup"}}}}});
         // The lookup goes to Safari but returns an element owned by process 88, so it cannot
         // stand for Safari's window.
         safariTree(w)["atPoint"] = {{{"element", "shared"}, {"pid", 88}}};
       },
       5, 790, error},
      {"no AXWindow",
       [](Json& w) {
         // Without the element's window there is nothing to compare with the list, so the error
         // still has the title "Start Page". The two parent failures below come after the match
         // and carry the accessibility title.
         win(w)["children"][0]["children"][0]["AXWindow"] = {{"code", -25205}};
       },
       150, 20, error},
      {"broken parent link", [](Json& w) { win(w)["children"][0]["children"][0]["AXParent"] = nullptr; }, 150, 20,
       hitReply("error", summary())},
      {"parent read fails",
       [](Json& w) {
         win(w)["children"][0]["AXParent"] = {{"code", -25204}};
       },
       150, 20, hitReply("error", summary())},
      {"window list bounds with negative size",
       [](Json& w) {
         // A width of -1000 from x 0 covers -1000 to 0, so (-5, 790) is inside, and the
         // accessibility frame starting at -1000 counts as the same rectangle.
         w["windowList"][0]["kCGWindowBounds"] = {{"X", 0}, {"Y", 0}, {"Width", -1000}, {"Height", 800}};
         win(w)["frame"] = {-1000, 0, 1000, 800};
       },
       -5, 790, ok(Json::array())},
  });
}

}  // namespace
