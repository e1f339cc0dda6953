// The requests hit and windows make of other applications: how many, and in which order.
#include "desk/inspection.h"

#include <functional>

#include "desk/element.h"
#include "desk/hit.h"
#include "desk/request_loop.h"
#include "desk/state.h"
#include "desk/windows.h"
#include "platform/io.h"
#include "platform/sim/accessibility.h"
#include "tests/support/desk_world.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int host = 100;
constexpr int app = 412;

using deskworld::windowEntry;

// A window at (0, 0, 1000, 800): a field inside a toolbar, and a web area holding a link.
Json tree() {
  return {{"pid", app},
          {"windows",
           {{{"id", "win"},
             {"AXRole", "AXWindow"},
             {"frame", {0, 0, 1000, 800}},
             {"children",
              {{{"id", "bar"},
                {"AXRole", "AXToolbar"},
                {"frame", {0, 0, 1000, 50}},
                {"children", {{{"id", "field"}, {"AXRole", "AXTextField"}, {"frame", {100, 10, 600, 30}}}}}},
               {{"id", "web"},
                {"AXRole", "AXWebArea"},
                {"AXTitle", "Page"},
                {"AXURL", {{"url", "https://example.com/"}}},
                {"frame", {0, 50, 1000, 700}},
                {"children", {{{"id", "link"}, {"AXRole", "AXLink"}, {"frame", {100, 100, 200, 20}}}}}}}}}}}};
}

class Inspection : public WorldTest {
 protected:
  void use(Json list, Json apps, bool trusted = true) {
    useWorld({{"session", deskworld::unlockedSession()},
              {"trusted", trusted},
              {"parentPid", host},
              {"windowList", std::move(list)},
              {"accessibility", std::move(apps)}});
    desk::initialize();
    sim::ax::traceRequests();
  }

  // Runs the operation and returns its one reply line.
  static Json replyOf(const std::function<void()>& op) {
    testing::internal::CaptureStdout();
    op();
    io::flush();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1);
    return Json::parse(out);
  }
};

std::vector<std::string> reads(const std::string& element, std::initializer_list<const char*> attributes) {
  std::vector<std::string> out;
  for (const char* a : attributes) out.push_back(std::to_string(app) + ":" + element + ":" + a);
  return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> pieces) {
  std::vector<std::string> out;
  for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<std::string> describeReads = {"AXRole",        "AXPosition", "AXSize", "AXTitle",
                                                "AXDescription", "AXValue",    "AXHelp"};

std::vector<std::string> described(const std::string& element) {
  std::vector<std::string> out;
  for (const auto& a : describeReads) out.push_back(std::to_string(app) + ":" + element + ":" + a);
  return out;
}

TEST_F(Inspection, HitReadsEachAttributeOnceInOrder) {
  use({windowEntry(app, 1, {0, 0, 1000, 800})}, {tree()});
  Json r = replyOf([] { desk::hit(1, 150, 20); });
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["chain"].size(), 2u);
  const auto expected = concat({
      {"412:elementAtPosition"},
      reads("field", {"AXWindow"}),
      reads("win", {"AXPosition", "AXSize", "AXTitle"}),
      reads("field", {"AXRole", "AXSubrole", "AXRole", "AXParent"}),
      reads("bar", {"AXRole", "AXSubrole", "AXRole", "AXParent"}),
      reads("win", {"AXRole", "AXSubrole"}),
      described("field"),
      described("bar"),
  });
  EXPECT_EQ(sim::ax::tracedRequests(), expected);
}

TEST_F(Inspection, HitReadsThePageLast) {
  use({windowEntry(app, 1, {0, 0, 1000, 800})}, {tree()});
  Json r = replyOf([] { desk::hit(1, 150, 105); });
  EXPECT_EQ(r["pageTitle"], "Page");
  EXPECT_EQ(r["pageUrl"], "https://example.com/");
  const auto expected = concat({
      {"412:elementAtPosition"},
      reads("link", {"AXWindow"}),
      reads("win", {"AXPosition", "AXSize", "AXTitle"}),
      reads("link", {"AXRole", "AXSubrole", "AXRole", "AXParent"}),
      reads("web", {"AXRole", "AXSubrole", "AXRole", "AXParent"}),
      reads("win", {"AXRole", "AXSubrole"}),
      described("link"),
      // A web area is described by role and frame only.
      reads("web", {"AXRole", "AXPosition", "AXSize"}),
      reads("web", {"AXTitle", "AXURL"}),
  });
  EXPECT_EQ(sim::ax::tracedRequests(), expected);
}

TEST_F(Inspection, HitAsksNothingOfTheTargetWhenItRefuses) {
  struct Case {
    const char* name;
    Json list;
    bool trusted;
    const char* status;
  } cases[] = {
      {"no permission", {windowEntry(app, 1, {0, 0, 1000, 800})}, false, "denied"},
      {"host window", {windowEntry(host, 2, {0, 0, 500, 500}), windowEntry(app, 1, {0, 0, 1000, 800})}, true, "own"},
      {"no window", Json::array(), true, "none"},
  };
  for (auto& c : cases) {
    use(c.list, {tree()}, c.trusted);
    EXPECT_EQ(replyOf([] { desk::hit(1, 150, 20); })["status"], c.status) << c.name;
    EXPECT_EQ(sim::counted("ax.request:412"), 0u) << c.name;
  }
}

TEST_F(Inspection, WindowsGuardsEachApplicationOnce) {
  use({windowEntry(app, 1, {0, 0, 1000, 800}), windowEntry(app, 2, {900, 700, 500, 500}),
       windowEntry(533, 3, {0, 0, 100, 100}), windowEntry(app, 4, {5000, 5000, 10, 10})},
      {tree(), {{"pid", 533}, {"windows", {{{"AXRole", "AXSecureTextField"}}}}}});
  Json r = replyOf([] { desk::windows(1, {50, 50, 900, 700}); });
  ASSERT_EQ(r["windows"].size(), 3u);
  EXPECT_EQ(r["windows"][0]["protected"], false);
  EXPECT_EQ(r["windows"][1]["protected"], false);
  EXPECT_EQ(r["windows"][2]["protected"], true);
  std::size_t windowReads = 0;
  for (const auto& t : sim::ax::tracedRequests()) windowReads += t.ends_with(":AXWindows");
  EXPECT_EQ(windowReads, 2u);
  EXPECT_EQ(sim::counted("ax.read:412:AXWindows"), 1u);
  EXPECT_EQ(sim::counted("ax.read:533:AXWindows"), 1u);
}

TEST_F(Inspection, WindowsWithoutPermissionAsksNoApplication) {
  use({windowEntry(app, 1, {0, 0, 1000, 800}), windowEntry(533, 3, {0, 0, 100, 100})},
      {tree(), {{"pid", 533}, {"windows", {{{"AXRole", "AXSecureTextField"}}}}}}, false);
  Json r = replyOf([] { desk::windows(1, {50, 50, 900, 700}); });
  ASSERT_EQ(r["windows"].size(), 2u);
  EXPECT_EQ(r["windows"][1]["protected"], false);
  EXPECT_TRUE(sim::ax::tracedRequests().empty());
  EXPECT_EQ(sim::counted("ax.isProcessTrusted"), 1u);
}

// Applications whose every read takes as long as the read's time-out allows: a request ends within
// its deadline plus one read, and asks nothing more once the deadline has passed.
TEST_F(Inspection, ARequestEndsWithinItsDeadlineWhateverTheApplicationsTake) {
  Json slowTree = tree();
  slowTree["delay"] = desk::stackingTimeout;
  Json many = Json::array();
  for (int i = 0; i < 1500; ++i) many.push_back({{"AXRole", "AXGroup"}, {"frame", {0, 0, 1000, 800}}});
  slowTree["windows"][0]["children"] = many;
  Json other = tree();
  other["pid"] = 533;
  use({windowEntry(app, 1, {0, 0, 1000, 800}), windowEntry(533, 2, {0, 0, 1000, 800})}, {slowTree, other});
  const std::string requests[] = {R"({"id":1,"op":"windows","x":0,"y":0,"width":1000,"height":800})",
                                  R"({"id":1,"op":"hit","x":150,"y":20})"};
  for (const std::string& line : requests) {
    const double start = sim::clockNow();
    Json r = replyOf([&] { desk::dispatchRequest(*desk::readRequest(line)); });
    EXPECT_LE(sim::clockNow() - start, desk::requestDeadlineSeconds + desk::stackingTimeout) << line;
    EXPECT_EQ(sim::counted("ax.request:533"), 0u) << line;
  }
}

}  // namespace
