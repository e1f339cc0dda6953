// Every platform call desk-helper makes, failed one at a time through the world's faults, over a
// realistic desktop: for each operation that reads other applications, each call it makes is failed
// at its first, second, ... occurrence (and, for an element that vanishes, from then on) with each
// code the system gives for it, until the run makes no such call any more. The answer is always one
// line of a documented status, and never tells more than the run without the fault: no element
// outside a password field where the walk could not tell, no window unprotected that was protected,
// no frame or write the clean run did not give.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child.h"

namespace {

constexpr int host = 100;
constexpr int safari = 412;
constexpr int mail = 533;

Json windowEntry(int pid, int number, std::vector<double> b) {
  return {{"kCGWindowOwnerPID", pid},
          {"kCGWindowNumber", number},
          {"kCGWindowLayer", 0},
          {"kCGWindowOwnerName", pid == safari ? "Safari" : "Mail"},
          {"kCGWindowName", pid == safari ? "Sign up" : "Inbox"},
          {"kCGWindowBounds", {{"X", b[0]}, {"Y", b[1]}, {"Width", b[2]}, {"Height", b[3]}}}};
}

Json node(const char* id, const char* role, std::vector<double> frame) {
  return {{"id", id}, {"AXRole", role}, {"frame", frame}};
}

// Safari's sign-up window, focused on its password field, partly under Mail's inbox with its
// empty search field.
Json desktop() {
  Json name = node("name", "AXTextField", {100, 100, 200, 20});
  name["AXDescription"] = "Name";
  name["AXValue"] = "";
  Json password = node("password", "AXTextField", {100, 140, 200, 20});
  password["AXSubrole"] = "AXSecureTextField";
  Json save = node("save", "AXButton", {100, 200, 80, 20});
  save["AXTitle"] = "Save";
  Json go = node("go", "AXButton", {300, 300, 80, 20});
  go["AXTitle"] = "Go";
  go["AXHelp"] = "Continue";
  Json group = node("group", "AXGroup", {250, 250, 300, 200});
  group["children"] = {go};
  Json window = node("win", "AXWindow", {0, 0, 1000, 800});
  window["AXTitle"] = "Sign up";
  window["children"] = {name, password, save, group};
  Json inboxButton = node("compose", "AXButton", {720, 20, 80, 20});
  inboxButton["AXTitle"] = "Compose";
  Json inbox = node("inbox", "AXWindow", {700, 0, 300, 400});
  inbox["AXTitle"] = "Inbox";
  Json find = node("find", "AXTextField", {720, 60, 200, 20});
  find["AXDescription"] = "Find";
  find["AXValue"] = "";
  inbox["children"] = {inboxButton, find};
  return {{"session", {{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}}},
          {"parentPid", host},
          {"trusted", true},
          {"applications",
           {{{"pid", safari},
             {"bundleId", "com.apple.Safari"},
             {"name", "Safari"},
             {"policy", 0},
             {"bundlePath", "/Applications/Safari.app"}},
            {{"pid", mail}, {"bundleId", "com.apple.mail"}, {"name", "Mail"}, {"policy", 0}},
            {{"pid", host}, {"bundleId", "com.example.host"}, {"name", "Host"}, {"policy", 0}}}},
          {"frontmost", safari},
          {"windowList", {windowEntry(mail, 9, {700, 0, 300, 400}), windowEntry(safari, 304, {0, 0, 1000, 800})}},
          {"accessibility",
           {{{"pid", safari}, {"focusedWindow", "win"}, {"focusedElement", "password"}, {"windows", {window}}},
            {{"pid", mail}, {"windows", {inbox}}}}}};
}

// A member of an answer, null when it is not there.
Json at(const Json& answer, const char* key) {
  return answer.is_object() && answer.contains(key) ? answer[key] : Json();
}

struct Outcome {
  Json answer;
  Json record;
  bool faulted = false;
};

Outcome ask(const Json& world, const Json& request) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, world);
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}}, request.dump() + "\n");
  Outcome o;
  EXPECT_EQ(run.exit.status, 0) << request << world["faults"];
  auto lines = run.lines();
  EXPECT_EQ(lines.size(), 1u) << request << world["faults"];
  if (!lines.empty()) o.answer = Json::parse(lines[0], nullptr, false);
  Json after = e2e::readWorld(path);
  o.record = after.contains("record") ? after["record"] : Json::array();
  for (const Json& entry : o.record)
    if (at(entry, "event") == "fault") o.faulted = true;
  return o;
}

// What a faulty run may answer, given the clean run's answer and what each recorded.
using Check = std::function<void(const Outcome& clean, const Outcome& faulty)>;

const std::set<std::string> statuses = {"ok", "none", "error", "locked", "denied", "own"};

bool isProtectedChain(const Json& answer) { return at(answer, "chain") == Json::array({{{"protected", true}}}); }

int writes(const Json& record) {
  int n = 0;
  for (const Json& e : record) n += at(e, "event") == "ax.setAttributeValue";
  return n;
}

// A hit on an element inside a password field never answers the element.
void hitNeverRevealsProtected(const Outcome& clean, const Outcome& faulty) {
  if (isProtectedChain(clean.answer) && at(faulty.answer, "status") == "ok") {
    EXPECT_TRUE(isProtectedChain(faulty.answer)) << faulty.answer;
  }
}

// A window is unprotected only when the clean run found it so too.
void windowsNeverUnprotect(const Outcome& clean, const Outcome& faulty) {
  const Json windows = at(faulty.answer, "windows");
  for (const Json& w : windows.is_array() ? windows : Json::array()) {
    if (at(w, "protected") != false) continue;
    bool alsoClean = false;
    for (const Json& c : at(clean.answer, "windows"))
      alsoClean = alsoClean || (at(c, "pid") == at(w, "pid") && at(c, "protected") == false);
    EXPECT_TRUE(alsoClean) << w;
  }
}

// Either the clean answer or "none".
void sameOrNone(const Outcome& clean, const Outcome& faulty) {
  if (at(faulty.answer, "status") != "none") {
    EXPECT_EQ(faulty.answer, clean.answer);
  }
}

// A field is written only when the answer says so, and only where the clean run wrote it.
void writesOnlyWhenOk(const Outcome& clean, const Outcome& faulty) {
  sameOrNone(clean, faulty);
  EXPECT_EQ(writes(faulty.record), at(faulty.answer, "status") == "ok" ? 1 : 0);
  EXPECT_LE(writes(faulty.record), writes(clean.record));
}

// Focus in a password field is never reported as outside one.
void focusNeverUnprotects(const Outcome& clean, const Outcome& faulty) {
  if (isProtectedChain(clean.answer) && at(faulty.answer, "status") == "ok") {
    EXPECT_TRUE(isProtectedChain(faulty.answer)) << faulty.answer;
  }
}

struct Operation {
  const char* name;
  Json request;
  Check check;
};

struct Call {
  const char* name;
  std::vector<int> codes;  // 0 for a call whose failure is an absent answer
};

// -25204 a time-out, -25202 the element is gone, -25200 a plain failure, -25212 no value,
// -25205 the attribute is not there.
const std::vector<int> readCodes = {-25204, -25202, -25200, -25212, -25205};

const std::vector<Call> calls = {
    {"ax.copyAttributeValue", readCodes},
    {"ax.copyElementAtPosition", {-25204, -25202, -25200, -25212}},
    {"ax.setAttributeValue", {-25204, -25202, -25200, -25205, -25201}},
    {"ax.setMessagingTimeout", {-25200, -25201}},
    {"ax.isProcessTrusted", {0}},
    {"ax.owningPid", {0}},
    {"ax.valueGetValue", {0}},
    {"windowServer.copyWindowInfo", {0}},
    {"session.currentDictionary", {0}},
    {"workspace.frontmostApplication", {0}},
    {"workspace.applicationWithPid", {0}},
    {"workspace.bundleIdentifier", {0}},
    {"workspace.localizedName", {0}},
    {"workspace.bundlePath", {0}},
    {"workspace.executablePath", {0}},
};

// A very long run of calls: the element is gone for the rest of the request.
constexpr int fromThenOn = 1000000;

void walk(const Operation& op) {
  const Json world = desktop();
  const Outcome clean = ask(world, op.request);
  ASSERT_EQ(at(clean.answer, "status"), "ok") << op.name;
  for (const Call& call : calls) {
    for (int code : call.codes) {
      for (int times : {1, fromThenOn}) {
        if (times == fromThenOn && code != -25202) continue;
        for (int nth = 1;; ++nth) {
          Json faulty = world;
          faulty["faults"] = {{{"call", call.name}, {"nth", nth}, {"times", times}, {"code", code}}};
          const Outcome o = ask(faulty, op.request);
          if (!o.faulted) break;  // the run makes no more such calls
          SCOPED_TRACE(std::string(op.name) + " " + call.name + " #" + std::to_string(nth) + " code " +
                       std::to_string(code) + (times == 1 ? "" : " and after"));
          ASSERT_TRUE(o.answer.is_object());
          EXPECT_EQ(at(o.answer, "id"), 1);
          ASSERT_TRUE(at(o.answer, "status").is_string());
          EXPECT_TRUE(statuses.count(at(o.answer, "status").get<std::string>())) << o.answer;
          // An attribute the application says has no value, or does not have, is absent, and a
          // permission check that says no is the answer without permission: the answer is the one
          // for that state, which may tell more than a failure would.
          const bool absent =
              (std::string_view(call.name) == "ax.copyAttributeValue" && (code == -25212 || code == -25205)) ||
              std::string_view(call.name) == "ax.isProcessTrusted";
          if (!absent) op.check(clean, o);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

TEST(DeskFaultWalk, HitOnAFieldAndInsideAPasswordField) {
  walk({"hit on the name field", {{"id", 1}, {"op", "hit"}, {"x", 150}, {"y", 110}}, [](auto&, auto&) {}});
  walk({"hit in the password field", {{"id", 1}, {"op", "hit"}, {"x", 150}, {"y", 150}}, hitNeverRevealsProtected});
}

TEST(DeskFaultWalk, Windows) {
  walk({"windows",
        {{"id", 1}, {"op", "windows"}, {"x", 0}, {"y", 0}, {"width", 1000}, {"height", 800}},
        windowsNeverUnprotect});
}

TEST(DeskFaultWalk, HighlightFillAndFocusedApp) {
  walk({"highlight",
        {{"id", 1}, {"op", "highlight"}, {"pid", safari}, {"label", "Save"}, {"window", "304"}},
        sameOrNone});
  walk({"fill",
        {{"id", 1}, {"op", "fill"}, {"pid", mail}, {"window", 9}, {"label", "Find"}, {"value", "milk"}},
        writesOnlyWhenOk});
  walk({"focusedApp", {{"id", 1}, {"op", "focusedApp"}}, focusNeverUnprotects});
}

}  // namespace
