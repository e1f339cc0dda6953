// The window's accessible text, walked under its guards, and the text recognised in a frame.
#include "desk/window_text.h"

#include "desk/state.h"
#include "platform/image.h"
#include "platform/sim/pictures.h"
#include "platform/sim/world.h"
#include "tests/support/world_fixture.h"

#include <functional>

namespace {

constexpr int app = 412;
constexpr std::uint32_t number = 304;

Json button(std::string title) { return {{"AXRole", "AXButton"}, {"AXTitle", std::move(title)}}; }

// A world whose window 304 is `window` (its frame given here).
Json worldWith(Json window) {
  window["id"] = "win";
  window["frame"] = {0, 0, 1000, 800};
  if (!window.contains("AXRole")) window["AXRole"] = "AXWindow";
  return {{"trusted", true},
          {"windowList",
           {{{"kCGWindowOwnerPID", app},
             {"kCGWindowNumber", number},
             {"kCGWindowLayer", 0},
             {"kCGWindowBounds", {{"X", 0}, {"Y", 0}, {"Width", 1000}, {"Height", 800}}}}}},
          {"accessibility", {{{"pid", app}, {"windows", {window}}}}}};
}

// `n` buttons titled "b", for a walk of n + 1 elements.
Json buttons(std::size_t n) {
  Json list = Json::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back(button("b"));
  return list;
}

using WindowText = WorldTest;

TEST_F(WindowText, WalksTheWindowFirstThenEachElementsChildrenFromTheLast) {
  struct Case {
    const char* name;
    Json window;
    std::optional<std::string> text;
  } cases[] = {
      {"title and two children", Json{{"AXTitle", "W"}, {"children", {button("A"), button("B")}}}, "W\nB\nA\n"},
      {"depth first",
       Json{{"AXTitle", "W"},
            {"children",
             {{{"AXRole", "AXGroup"}, {"AXTitle", "G"}, {"children", {button("G1"), button("G2")}}}, button("B")}}},
       "W\nB\nG\nG2\nG1\n"},
      {"the four texts in order",
       Json{{"children",
             {{{"AXRole", "AXTextField"},
               {"AXHelp", "h"},
               {"AXValue", "v"},
               {"AXDescription", "d"},
               {"AXTitle", "t"}}}}},
       "t\nd\nv\nh\n"},
      {"an empty title is a lone line", Json{{"children", {button("")}}}, "\n"},
      {"values that are not text are passed over",
       Json{{"AXTitle", 7}, {"children", {{{"AXRole", "AXSlider"}, {"AXValue", 0.5}, {"AXHelp", "x"}}}}}, "x\n"},
      {"no-value codes are passed over",
       Json{{"AXTitle", {{"code", -25212}}},
            {"AXDescription", {{"code", -25208}}},
            {"AXValue", {{"code", -25205}}},
            {"children", {button("A")}}},
       "A\n"},
      {"any other read error gives nothing", Json{{"AXHelp", {{"code", -25204}}}, {"children", {button("A")}}},
       std::nullopt},
      {"a failed children read gives nothing",
       Json{{"children", {{{"AXRole", "AXGroup"}, {"AXChildren", {{"code", -25200}}}}, button("A")}}}, std::nullopt},
      {"a secure field deep in the tree",
       Json{{"AXTitle", "W"},
            {"children",
             {{{"AXRole", "AXGroup"},
               {"children", {{{"AXRole", "AXGroup"}, {"children", {{{"AXRole", "AXSecureTextField"}}}}}}}},
              button("A")}}},
       std::nullopt},
      {"an element whose role cannot be read", Json{{"children", {{{"AXTitle", "x"}}}}}, std::nullopt},
      {"no children", Json{{"AXTitle", "W"}}, std::nullopt},
      {"children without text", Json{{"children", {{{"AXRole", "AXGroup"}}}}}, std::nullopt},
      {"exactly maxGuard elements", Json{{"children", buttons(desk::maxGuard - 1)}},
       [] {
         std::string s;
         for (int i = 1; i < desk::maxGuard; ++i) s += "b\n";
         return s;
       }()},
      {"one element more", Json{{"children", buttons(desk::maxGuard)}}, std::nullopt},
      // U+1F600 is four bytes and two UTF-16 units: the budget counts units.
      {"exactly the budget",
       Json{{"AXTitle", std::string(127000 - 1, 'a')}, {"children", {button(std::string(999, 'b'))}}},
       std::string(126999, 'a') + "\n" + std::string(999, 'b') + "\n"},
      {"one unit over the budget",
       Json{{"AXTitle", std::string(127000 - 1, 'a')}, {"children", {button(std::string(1000, 'b'))}}}, std::nullopt},
      {"one unit over with a surrogate pair at the end",
       Json{{"AXTitle", std::string(127000 - 1, 'a')},
            {"children", {button(std::string(998, 'b') + "\xF0\x9F\x98\x80")}}},
       std::nullopt},
      {"a surrogate pair that just fits",
       Json{{"AXTitle", std::string(127000 - 1, 'a')},
            {"children", {button(std::string(997, 'b') + "\xF0\x9F\x98\x80")}}},
       std::string(126999, 'a') + "\n" + std::string(997, 'b') + "\xF0\x9F\x98\x80\n"},
  };
  for (const auto& c : cases) {
    useWorld(worldWith(c.window));
    EXPECT_EQ(desk::liveText(app, number), c.text) << c.name;
  }
}

TEST_F(WindowText, NothingForAWindowThatIsNotFound) {
  useWorld(worldWith({{"AXTitle", "W"}, {"children", {button("A")}}}));
  EXPECT_EQ(desk::liveText(app, number + 1), std::nullopt);
  EXPECT_EQ(desk::liveText(app + 1, number), std::nullopt);
  EXPECT_EQ(desk::liveText(app, number), std::optional<std::string>("W\nA\n"));
}

// A picture rendered by the simulation, recognised as its world entry says.
std::string rendered(const char* picture) {
  image::Context context;
  auto jpeg = image::jpegRepresentation(context, sim::pictures::pixelBuffer(picture, 16, 16),
                                        image::ColorSpace::deviceRgb, 0.65);
  EXPECT_TRUE(jpeg);
  return jpeg.value_or("");
}

TEST_F(WindowText, RecognisedTextJoinsUpToThreeCandidatesOfEachObservation) {
  useWorld(
      {{"images",
        {{"hello", {{"fill", {1, 2, 3}}, {"recognized", {{"Hello", "Hell0", "He11o", "Hel1o"}, {"World"}}}}},
         {"blank", {{"fill", {4, 5, 6}}, {"recognized", Json::array()}}},
         {"none", {{"fill", {7, 8, 9}}, {"recognized", nullptr}}},
         {"fails", {{"fill", {10, 11, 12}}, {"recognizeFails", {{"domain", "com.example.vision"}, {"code", 9}}}}}}}});
  struct Case {
    const char* picture;
    std::optional<std::string> text;
    std::optional<std::int64_t> error;
  } cases[] = {
      {"hello", "Hello\nHell0\nHe11o\nWorld", std::nullopt},
      {"blank", "", std::nullopt},
      {"none", std::nullopt, std::nullopt},
      {"fails", std::nullopt, 9},
  };
  for (const auto& c : cases) {
    sim::resetCounts();
    auto result = desk::frameText(rendered(c.picture));
    EXPECT_EQ(result.text, c.text) << c.picture;
    EXPECT_EQ(result.error.has_value(), c.error.has_value()) << c.picture;
    if (result.error && c.error) {
      EXPECT_EQ(result.error->code, *c.error);
      EXPECT_EQ(result.error->domain, "com.example.vision");
    }
    EXPECT_EQ(sim::counted("vision.perform"), 1u);
    EXPECT_EQ(sim::counted("vision.level:accurate"), 1u);
    EXPECT_EQ(sim::counted("vision.languageCorrection"), 0u);
  }
}

TEST_F(WindowText, BytesTheSimulationDidNotRenderShowNoText) {
  EXPECT_EQ(desk::frameText("not a picture").text, std::optional<std::string>(""));
}

// A world put in place whole starts with no renderings: bytes rendered in the last one are not
// read as the new world's picture of the same name.
TEST_F(WindowText, ANewWorldForgetsTheLastWorldsRenderings) {
  const Json says = {{"images", {{"p", {{"fill", {1, 2, 3}}, {"recognized", {{"new"}}}}}}}};
  useWorld({{"images", {{"p", {{"fill", {1, 2, 3}}, {"recognized", {{"old"}}}}}}}});
  const std::string before = rendered("p");
  EXPECT_EQ(desk::frameText(before).text, std::optional<std::string>("old"));
  useWorld(says);
  EXPECT_EQ(desk::frameText(before).text, std::optional<std::string>(""));
  EXPECT_EQ(desk::frameText(rendered("p")).text, std::optional<std::string>("new"));
}

}  // namespace
