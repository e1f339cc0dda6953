// The element readers: clipping, the protected-element rule, frames, element lists and the
// element description, each read made once and in order.
#include "desk/element.h"

#include "desk/element_description.h"
#include "platform/sim/accessibility.h"
#include "platform/text.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int pid = 412;

// A world whose one application has one window holding `node` (id "e").
Json worldWith(Json node) {
  node["id"] = "e";
  return {{"trusted", true},
          {"accessibility",
           Json::array({{{"pid", pid},
                         {"windows", Json::array({{{"id", "w"}, {"AXRole", "AXWindow"}, {"children", {node}}}})}}})}};
}

std::vector<std::string> reads(std::initializer_list<const char*> attributes) {
  std::vector<std::string> out;
  for (const char* a : attributes) out.push_back(std::to_string(pid) + ":e:" + a);
  return out;
}

class Elements : public WorldTest {
 protected:
  ax::Element use(Json node) {
    useWorld(worldWith(std::move(node)));
    sim::ax::traceRequests();
    auto e = sim::ax::element(pid, "e");
    EXPECT_TRUE(e);
    return *e;
  }
};

const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
const std::string replacement = "\xEF\xBF\xBD";

TEST(Bounded, ClipsAtMaxTextUnitsAndRepairsACutPair) {
  struct Case {
    const char* name;
    std::optional<std::string> in;
    std::optional<std::string> out;
  } cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"empty", std::string(), std::nullopt},
      {"one space", std::string(" "), std::string(" ")},
      {"exactly the limit", std::string(4000, 'a'), std::string(4000, 'a')},
      {"one unit over", std::string(4001, 'a'), std::string(4000, 'a')},
      {"pair ending at the limit", std::string(3998, 'a') + emoji, std::string(3998, 'a') + emoji},
      {"pair cut at the limit", std::string(3999, 'a') + emoji + "b", std::string(3999, 'a') + replacement},
      {"multi-byte units",
       std::string(5000 / 2, 'x') +
           [] {
             std::string s;
             for (int i = 0; i < 2000; ++i) s += "\xC3\xA9";  // é, one unit, two bytes
             return s;
           }(),
       std::string(2500, 'x') +
           [] {
             std::string s;
             for (int i = 0; i < 1500; ++i) s += "\xC3\xA9";
             return s;
           }()},
  };
  for (const auto& c : cases) {
    auto got = desk::bounded(c.in);
    EXPECT_EQ(got, c.out) << c.name;
    if (got) {
      EXPECT_LE(text::utf16Length(*got), 4000u) << c.name;
    }
  }
  EXPECT_EQ(text::utf16Length(*desk::bounded(std::string(3999, 'a') + emoji)), 4000u);
}

TEST_F(Elements, ProtectedByRoleAndSubroleFailingClosed) {
  struct Case {
    const char* name;
    Json node;
    bool isProtected;
    std::vector<std::string> reads;
  } cases[] = {
      {"plain text field", {{"AXRole", "AXTextField"}}, false, reads({"AXRole", "AXSubrole"})},
      {"no role", {{"AXTitle", "x"}}, true, reads({"AXRole"})},
      {"role not text", {{"AXRole", 3}}, true, reads({"AXRole"})},
      {"role read fails", {{"AXRole", {{"code", -25204}}}}, true, reads({"AXRole"})},
      {"role has no value", {{"AXRole", {{"code", -25212}}}}, true, reads({"AXRole"})},
      {"secure subrole",
       {{"AXRole", "AXTextField"}, {"AXSubrole", "AXSecureTextField"}},
       true,
       reads({"AXRole", "AXSubrole"})},
      {"secure role", {{"AXRole", "AXSecureTextField"}}, true, reads({"AXRole", "AXSubrole"})},
      {"subrole cannot complete",
       {{"AXRole", "AXButton"}, {"AXSubrole", {{"code", -25204}}}},
       true,
       reads({"AXRole", "AXSubrole"})},
      {"subrole not implemented",
       {{"AXRole", "AXButton"}, {"AXSubrole", {{"code", -25208}}}},
       true,
       reads({"AXRole", "AXSubrole"})},
      {"subrole no value",
       {{"AXRole", "AXButton"}, {"AXSubrole", {{"code", -25212}}}},
       false,
       reads({"AXRole", "AXSubrole"})},
      {"subrole not text", {{"AXRole", "AXButton"}, {"AXSubrole", 5}}, false, reads({"AXRole", "AXSubrole"})},
      {"subrole not text, secure role",
       {{"AXRole", "AXSecureTextField"}, {"AXSubrole", 5}},
       true,
       reads({"AXRole", "AXSubrole"})},
      {"other subrole",
       {{"AXRole", "AXButton"}, {"AXSubrole", "AXCloseButton"}},
       false,
       reads({"AXRole", "AXSubrole"})},
      {"gone", {{"AXRole", "AXButton"}, {"gone", true}}, true, reads({"AXRole"})},
  };
  for (auto& c : cases) {
    ax::Element e = use(c.node);
    EXPECT_EQ(desk::isProtected(e), c.isProtected) << c.name;
    EXPECT_EQ(sim::ax::tracedRequests(), c.reads) << c.name;
  }
}

TEST_F(Elements, DescribeReadsEachAttributeOnceInOrder) {
  const Json frame = {{"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}};
  struct Case {
    const char* name;
    Json node;
    Json description;
    std::vector<std::string> reads;
  } cases[] = {
      {"button with everything",
       {{"AXRole", "AXButton"},
        {"frame", {10, 20, 30, 40}},
        {"AXTitle", "OK"},
        {"AXDescription", "unused"},
        {"AXValue", "v"},
        {"AXHelp", "press it"}},
       {{"role", "AXButton"}, {"frame", frame}, {"name", "OK"}, {"value", "v"}, {"description", "press it"}},
       reads({"AXRole", "AXPosition", "AXSize", "AXTitle", "AXValue", "AXHelp"})},
      {"empty title named by description",
       {{"AXRole", "AXButton"}, {"AXTitle", ""}, {"AXDescription", "Close"}},
       {{"role", "AXButton"}, {"name", "Close"}},
       reads({"AXRole", "AXPosition", "AXTitle", "AXDescription", "AXValue", "AXHelp"})},
      {"a space is a name",
       {{"AXRole", "AXButton"}, {"AXTitle", " "}},
       {{"role", "AXButton"}, {"name", " "}},
       reads({"AXRole", "AXPosition", "AXTitle", "AXValue", "AXHelp"})},
      {"checkbox value is a number",
       {{"AXRole", "AXCheckBox"}, {"AXValue", 1}, {"AXTitle", "Wrap"}},
       {{"role", "AXCheckBox"}, {"name", "Wrap"}},
       reads({"AXRole", "AXPosition", "AXTitle", "AXValue", "AXHelp"})},
      {"no role still named",
       {{"AXTitle", "t"}, {"AXValue", "v"}, {"AXHelp", "h"}},
       {{"role", "AXUnknown"}, {"name", "t"}, {"value", "v"}, {"description", "h"}},
       reads({"AXRole", "AXPosition", "AXTitle", "AXValue", "AXHelp"})},
      {"window gets role and frame",
       {{"AXRole", "AXWindow"}, {"AXTitle", "Doc"}, {"frame", {10, 20, 30, 40}}},
       {{"role", "AXWindow"}, {"frame", frame}},
       reads({"AXRole", "AXPosition", "AXSize"})},
      {"web area gets role only",
       {{"AXRole", "AXWebArea"}, {"AXTitle", "Page"}},
       {{"role", "AXWebArea"}},
       reads({"AXRole", "AXPosition"})},
      {"size unreadable: no frame",
       {{"AXRole", "AXGroup"}, {"AXPosition", {{"point", {1, 2}}}}, {"AXSize", {{"code", -25204}}}},
       {{"role", "AXGroup"}},
       reads({"AXRole", "AXPosition", "AXSize", "AXTitle", "AXDescription", "AXValue", "AXHelp"})},
      {"gone",
       {{"AXRole", "AXButton"}, {"gone", true}},
       {{"role", "AXUnknown"}},
       reads({"AXRole", "AXPosition", "AXTitle", "AXDescription", "AXValue", "AXHelp"})},
  };
  for (auto& c : cases) {
    ax::Element e = use(c.node);
    EXPECT_EQ(desk::describe(e), c.description) << c.name;
    EXPECT_EQ(sim::ax::tracedRequests(), c.reads) << c.name;
  }
}

TEST_F(Elements, DescribeClipsEveryText) {
  const std::string longText = std::string(3999, 'a') + emoji;
  ax::Element e = use({{"AXRole", "AXStaticText"}, {"AXTitle", longText}, {"AXValue", longText}, {"AXHelp", longText}});
  Json d = desk::describe(e);
  const std::string clipped = std::string(3999, 'a') + replacement;
  EXPECT_EQ(d["name"], clipped);
  EXPECT_EQ(d["value"], clipped);
  EXPECT_EQ(d["description"], clipped);
}

TEST_F(Elements, FrameNeedsAPointAndASize) {
  struct Case {
    const char* name;
    Json node;
    std::optional<Json> frame;
  } cases[] = {
      {"shorthand",
       {{"frame", {10.5, -20.25, 30, 40}}},
       Json{{"x", 10.5}, {"y", -20.25}, {"width", 30}, {"height", 40}}},
      {"left of the main display",
       {{"frame", {-1440, 0, 100, 50}}},
       Json{{"x", -1440}, {"y", 0}, {"width", 100}, {"height", 50}}},
      {"negative size kept as read",
       {{"AXPosition", {{"point", {1, 2}}}}, {"AXSize", {{"size", {-3, 4}}}}},
       Json{{"x", 1}, {"y", 2}, {"width", -3}, {"height", 4}}},
      {"no size", {{"AXPosition", {{"point", {1, 2}}}}}, std::nullopt},
      {"no position", {{"AXSize", {{"size", {1, 2}}}}}, std::nullopt},
      {"kinds swapped", {{"AXPosition", {{"size", {1, 2}}}}, {"AXSize", {{"point", {1, 2}}}}}, std::nullopt},
      {"position is a rect", {{"AXPosition", {{"rect", {1, 2, 3, 4}}}}, {"AXSize", {{"size", {1, 2}}}}}, std::nullopt},
      {"position is text", {{"AXPosition", "1,2"}, {"AXSize", {{"size", {1, 2}}}}}, std::nullopt},
  };
  for (auto& c : cases) {
    ax::Element e = use(c.node);
    auto frame = desk::frameOf(e);
    ASSERT_EQ(frame.has_value(), c.frame.has_value()) << c.name;
    if (frame) {
      EXPECT_EQ(desk::rectRecord(*frame), *c.frame) << c.name;
    }
  }
}

TEST(RectInfo, WidthAndHeightAreMagnitudesAndTheOriginStays) {
  EXPECT_EQ(desk::rectInfo({10, 20, -30, 40}), (Json{{"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}}));
  EXPECT_EQ(desk::rectInfo({-0.5, 1.25, 3, -4}), (Json{{"x", -0.5}, {"y", 1.25}, {"width", 3}, {"height", 4}}));
}

TEST_F(Elements, ListsByReadOutcome) {
  using Outcome = desk::ElementList::Outcome;
  struct Case {
    const char* name;
    Json node;
    Outcome outcome;
    std::size_t size;
    std::optional<int> code;  // checked when given
  } cases[] = {
      {"leaf without the attribute", {{"AXRole", "AXButton"}}, Outcome::noValue, 0, std::nullopt},
      {"no value", {{"AXChildren", {{"code", -25212}}}}, Outcome::noValue, 0, ax::errorNoValue},
      {"not implemented", {{"AXChildren", {{"code", -25208}}}}, Outcome::noValue, 0, ax::errorNotImplemented},
      {"unsupported", {{"AXChildren", {{"code", -25205}}}}, Outcome::noValue, 0, ax::errorAttributeUnsupported},
      {"cannot complete", {{"AXChildren", {{"code", -25204}}}}, Outcome::failed, 0, ax::errorCannotComplete},
      {"failure", {{"AXChildren", {{"code", -25200}}}}, Outcome::failed, 0, ax::errorFailure},
      {"null", {{"AXChildren", nullptr}}, Outcome::noValue, 0, ax::success},
      {"a text", {{"AXChildren", "kids"}}, Outcome::noValue, 0, ax::success},
      {"a list holding a number",
       {{"AXChildren", Json::array({{{"element", "w"}}, 3})}},
       Outcome::noValue,
       0,
       ax::success},
      {"an empty list", {{"AXChildren", Json::array()}}, Outcome::read, 0, ax::success},
      {"a list of elements",
       {{"AXChildren", Json::array({{{"element", "w"}}, {{"element", "e"}}})}},
       Outcome::read,
       2,
       ax::success},
      {"tree children",
       {{"children", Json::array({Json::object(), Json::object(), Json::object()})}},
       Outcome::read,
       3,
       ax::success},
      {"gone", {{"gone", true}}, Outcome::failed, 0, std::nullopt},
  };
  for (auto& c : cases) {
    ax::Element e = use(c.node);
    desk::ElementList list = desk::elements(e, ax::attrChildren);
    EXPECT_EQ(list.outcome, c.outcome) << c.name;
    EXPECT_EQ(list.elements.size(), c.size) << c.name;
    if (c.code) {
      EXPECT_EQ(list.code, *c.code) << c.name;
    }
    if (list.outcome == Outcome::failed) {
      EXPECT_NE(list.code, ax::success) << c.name;
    }
  }
}

TEST_F(Elements, ListKeepsThePlatformsOrderAndIdentity) {
  ax::Element e = use({{"AXChildren", Json::array({{{"element", "w"}}, {{"element", "e"}}})}});
  auto list = desk::elements(e, ax::attrChildren).elements;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(ax::sameElement(list[0], *sim::ax::element(pid, "w")));
  EXPECT_TRUE(ax::sameElement(list[1], e));
  EXPECT_FALSE(ax::sameElement(list[0], e));
}

}  // namespace
