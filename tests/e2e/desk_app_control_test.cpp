// "switchApp" and "openMaps" through real pipes: which application is brought to the front or
// launched, what is opened with which address, and every refusal.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child.h"

namespace {

constexpr int host = 9000;
constexpr int safari = 412;
constexpr int raycast = 77;

const Json unlocked = {{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}};

Json app(int pid, const char* bundleId, const char* name, int policy, const char* bundlePath) {
  Json a = {{"pid", pid}, {"policy", policy}};
  if (bundleId) a["bundleId"] = bundleId;
  if (name) a["name"] = name;
  if (bundlePath) a["bundlePath"] = bundlePath;
  return a;
}

Json bundle(const char* file, const char* bundleId) {
  Json b = {{"file", file}};
  if (bundleId) b["bundleId"] = bundleId;
  return b;
}

// A Mac with Safari, a code editor and the host app running, Raycast running as an accessory
// without a notes window, and a handful of bundles installed across the five folders.
Json baseWorld() {
  return {
      {"session", unlocked},
      {"parentPid", host},
      {"trusted", true},
      {"home", "/Users/ann"},
      {"applications", Json::array({
                           app(safari, "com.apple.Safari", "Safari", 0, "/Applications/Safari.app"),
                           app(raycast, "com.raycast.macos", "Raycast", 1, "/Applications/Raycast.app"),
                           app(500, "com.example.code", "Code", 0, "/Applications/Visual Studio Code.app"),
                           app(501, "com.example.menu", "Menu Tool", 1, "/Applications/Menu Tool.app"),
                           app(host, "com.example.host", "Host", 0, "/Applications/Host.app"),
                       })},
      {"installed",
       {{"/Applications",
         Json::array({bundle("Safari.app", "com.apple.Safari"),
                      bundle("Raycast.app", "com.raycast.macos"),
                      bundle("Visual Studio Code.app", "com.example.code"),
                      bundle("Host.app", "com.example.host"),
                      bundle("Host Copy.app", "com.example.host"),
                      bundle("Dup.app", "com.example.dup1"),
                      bundle("Readme.txt", nullptr),
                      bundle(".Secret.app", "com.example.secret"),
                      {{"file", "Flagged.app"}, {"bundleId", "com.example.flagged"}, {"hidden", true}},
                      bundle("Tool.APP", "com.example.tool"),
                      bundle("No Id.app", nullptr),
                      {{"file", "Broken.app"}, {"bundleId", "com.example.broken"}, {"unreadable", true}},
                      {{"file", "Google Chrome.app"},
                       {"bundleId", "com.google.Chrome"},
                       {"launch", {{"after", 1.5}, {"pid", 600}, {"name", "Google Chrome"}}}}})},
        {"/System/Applications", Json::array({{{"file", "Calendar.app"},
                                               {"bundleId", "com.apple.iCal"},
                                               {"launch", {{"pid", 610}, {"name", "Calendar"}}}}})},
        {"/System/Applications/Utilities", Json::array({bundle("Terminal.app", "com.apple.Terminal")})},
        {"/Applications/Utilities", Json::array({bundle("Dup.app", "com.example.dup2")})},
        {"/Users/ann/Applications", Json::array({{{"file", "Notes Pro.app"},
                                                  {"bundleId", "com.example.notespro"},
                                                  {"launch", {{"pid", 620}, {"name", "Notes Pro"}}}}})}}},
      {"accessibility",
       Json::array({{{"pid", raycast}, {"windows", Json::array({{{"id", "bar"}, {"AXTitle", "Search"}}})}}})},
  };
}

Json ok(int id, int pid, const char* bundleId, const char* name) {
  return {{"id", id}, {"status", "ok"}, {"pid", pid}, {"appId", bundleId}, {"app", name}};
}
Json none(int id) { return {{"id", id}, {"status", "none"}}; }

// Every open is asked for before the clock has moved: at the world's default start.
constexpr double clockStart = 1767225600;

Json opened(const std::string& path, std::optional<std::vector<std::string>> urls = std::nullopt) {
  // Request 1 asks for each open, before the clock has moved.
  Json o = {{"event", "open"}, {"app", path}, {"activates", true}, {"time", clockStart}, {"request", 1}};
  if (urls) o["urls"] = *urls;
  return o;
}

// The record as expected, with each entry's time to the microsecond: answer delays add up on the
// clock in binary fractions.
void expectRecorded(Json actual, Json expected, const std::string& what) {
  ASSERT_TRUE(actual.is_array()) << what;
  ASSERT_EQ(actual.size(), expected.size()) << what << "\n" << actual.dump();
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].value("time", 0.0), expected[i].value("time", 0.0), 1e-6) << what << " #" << i;
    actual[i].erase("time");
    expected[i].erase("time");
  }
  EXPECT_EQ(actual, expected) << what;
}

struct Outcome {
  std::vector<Json> replies;
  Json record;  // what the simulation recorded
  Json world;   // the world afterwards
};

Outcome converse(const Json& world, const std::vector<std::string>& requests) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, world);
  std::string input;
  for (const auto& r : requests) input += r + "\n";
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}}, input);
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.err, "");
  Outcome out;
  for (const auto& line : run.lines()) out.replies.push_back(Json::parse(line));
  out.world = e2e::readWorld(path);
  out.record = out.world.value("record", Json::array());
  return out;
}

std::string switchTo(const std::string& name, int id = 1) {
  return Json{{"id", id}, {"op", "switchApp"}, {"name", name}}.dump();
}

std::string repeated(const std::string& cluster, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += cluster;
  return s;
}

struct SwitchCase {
  const char* what;
  std::function<void(Json&)> change;  // on the base world
  std::string name;
  Json reply;
  Json record;
};

TEST(DeskSwitchApp, ChoosesTheOneApplicationKnownByTheName) {
  const std::string long120 = repeated("e\xcc\x81", 120);  // 120 clusters of e + combining acute
  auto install = [](const std::string& folder, Json entry) {
    return [folder, entry](Json& w) { w["installed"][folder].push_back(entry); };
  };
  const std::vector<SwitchCase> cases = {
      {"a running application, by its name", nullptr, "Safari", ok(1, safari, "com.apple.Safari", "Safari"),
       Json::array({opened("/Applications/Safari.app")})},
      {"letter case is ignored", nullptr, "sAFARI", ok(1, safari, "com.apple.Safari", "Safari"),
       Json::array({opened("/Applications/Safari.app")})},
      {"spaces count", nullptr, "Safari ", none(1), Json::array()},
      {"by the bundle's file name when the name differs", nullptr, "visual studio code",
       ok(1, 500, "com.example.code", "Code"), Json::array({opened("/Applications/Visual Studio Code.app")})},
      {"an accessory application is never chosen", nullptr, "Menu Tool", none(1), Json::array()},
      {"two running applications of one name",
       [](Json& w) {
         w["applications"].push_back(app(502, "com.example.code2", "Code", 0, "/Applications/Code 2.app"));
       },
       "Code", none(1), Json::array()},
      {"the host app", nullptr, "Host", none(1), Json::array()},
      {"a running application without a bundle identifier",
       [](Json& w) { w["applications"].push_back(app(503, nullptr, "Plain", 0, "/Applications/Plain.app")); }, "Plain",
       none(1), Json::array()},
      {"a running application without a bundle",
       [](Json& w) { w["applications"].push_back(app(503, "com.example.plain", "Plain", 0, nullptr)); }, "Plain",
       none(1), Json::array()},
      {"a terminated application is passed over for the installed one",
       [](Json& w) {
         w["applications"].push_back(app(504, "com.apple.Terminal", "Terminal", 0, "/x/Terminal.app"));
         w["applications"].back()["terminated"] = true;
       },
       "Terminal", ok(1, 9001, "com.apple.Terminal", "Terminal"),
       Json::array({opened("/System/Applications/Utilities/Terminal.app")})},
      {"an installed application is launched", nullptr, "calendar", ok(1, 610, "com.apple.iCal", "Calendar"),
       Json::array({opened("/System/Applications/Calendar.app")})},
      {"the home folder's applications", nullptr, "Notes Pro", ok(1, 620, "com.example.notespro", "Notes Pro"),
       Json::array({opened("/Users/ann/Applications/Notes Pro.app")})},
      {"without a home folder of its own the fifth folder is not the world's",
       [](Json& w) { w["home"] = "/Users/bob"; }, "Notes Pro", none(1), Json::array()},
      {"one name installed in two folders", nullptr, "Dup", none(1), Json::array()},
      {"Raycast itself is reached only through its notes", [](Json& w) { w["applications"].erase(1); }, "Raycast",
       none(1), Json::array()},
      {"a copy of the host app", nullptr, "Host Copy", none(1), Json::array()},
      {"a bundle that cannot be opened", nullptr, "Broken", none(1), Json::array()},
      {"a bundle without an identifier", nullptr, "No Id", none(1), Json::array()},
      {"hidden entries are skipped", nullptr, ".Secret", none(1), Json::array()},
      {"entries the system hides are skipped", nullptr, "Flagged", none(1), Json::array()},
      {"only the extension app counts", nullptr, "Tool", none(1), Json::array()},
      {"files that are not bundles", nullptr, "Readme", none(1), Json::array()},
      {"a folder that cannot be listed is skipped",
       [](Json& w) { w["installed"]["/Applications/Utilities"] = "denied"; }, "Dup",
       ok(1, 9001, "com.example.dup1", "Dup"), Json::array({opened("/Applications/Dup.app")})},
      {"a folder that does not exist is skipped", [](Json& w) { w["installed"].erase("/Applications/Utilities"); },
       "dup", ok(1, 9001, "com.example.dup1", "Dup"), Json::array({opened("/Applications/Dup.app")})},
      {"a path in the name reaches nothing", nullptr, "../Applications/Safari", none(1), Json::array()},
      {"an absolute path reaches nothing", nullptr, "/Applications/Safari.app", none(1), Json::array()},
      {"the file name with its extension is not the name", nullptr, "Calendar.app", none(1), Json::array()},
      {"120 clusters are searched",
       install("/Applications", {{"file", long120 + ".app"}, {"bundleId", "com.example.long"}}), long120,
       ok(1, 9001, "com.example.long", long120.c_str()), Json::array({opened("/Applications/" + long120 + ".app")})},
      {"121 clusters are refused",
       install("/Applications", {{"file", long120 + "e.app"}, {"bundleId", "com.example.long"}}), long120 + "e",
       none(1), Json::array()},
      {"an empty name", nullptr, "", none(1), Json::array()},
      {"a locked screen", [](Json& w) { w["session"]["CGSSessionScreenIsLocked"] = true; }, "Safari", none(1),
       Json::array()},
      {"an accessory application is opened but not reported",
       install("/Applications",
               {{"file", "Helper.app"}, {"bundleId", "com.example.helper"}, {"launch", {{"policy", 1}}}}),
       "Helper", none(1), Json::array({opened("/Applications/Helper.app")})},
      {"a launch that fails",
       install("/Applications",
               {{"file", "Fails.app"}, {"bundleId", "com.example.fails"}, {"launch", {{"fails", true}}}}),
       "Fails", none(1), Json::array({opened("/Applications/Fails.app")})},
      {"a launch that never completes",
       install("/Applications",
               {{"file", "Hangs.app"}, {"bundleId", "com.example.hangs"}, {"launch", {{"never", true}}}}),
       "Hangs", none(1), Json::array({opened("/Applications/Hangs.app")})},
      {"a launch just inside the wait",
       install("/Applications",
               {{"file", "Slow.app"}, {"bundleId", "com.example.slow"}, {"launch", {{"after", 7.99}}}}),
       "Slow", ok(1, 9001, "com.example.slow", "Slow"), Json::array({opened("/Applications/Slow.app")})},
      {"a launch longer than the wait",
       install("/Applications",
               {{"file", "Slow.app"}, {"bundleId", "com.example.slow"}, {"launch", {{"after", 8.01}}}}),
       "Slow", none(1), Json::array({opened("/Applications/Slow.app")})},
      {"a running application whose open fails",
       [](Json& w) {
         w["applications"][0]["open"] = {{"fails", true}};
       },
       "Safari", none(1), Json::array({opened("/Applications/Safari.app")})},
  };
  for (const auto& c : cases) {
    Json world = baseWorld();
    if (c.change) c.change(world);
    auto out = converse(world, {switchTo(c.name)});
    ASSERT_EQ(out.replies.size(), 1u) << c.what;
    EXPECT_EQ(out.replies[0], c.reply) << c.what;
    EXPECT_EQ(out.record, c.record) << c.what;
  }
}

TEST(DeskSwitchApp, ALaunchedApplicationRunsAndComesToTheFront) {
  auto out = converse(baseWorld(), {switchTo("Notes Pro", 1), switchTo("notes pro", 2)});
  EXPECT_EQ(out.replies, (std::vector<Json>{ok(1, 620, "com.example.notespro", "Notes Pro"),
                                            ok(2, 620, "com.example.notespro", "Notes Pro")}));
  EXPECT_EQ(out.world["frontmost"], 620);
  // The second request found it running: one launch, then an open that re-activates it.
  int launched = 0;
  for (const Json& a : out.world["applications"]) launched += a["pid"] == 620;
  EXPECT_EQ(launched, 1);
  EXPECT_EQ(out.record.size(), 2u);
}

TEST(DeskSwitchApp, ACompletionAfterTheWaitGaveUpChangesNoLaterReply) {
  Json world = baseWorld();
  world["installed"]["/Applications"].push_back(
      {{"file", "Slow.app"}, {"bundleId", "com.example.slow"}, {"launch", {{"after", 9}, {"pid", 700}}}});
  const std::string maps = R"({"id":2,"op":"openMaps"})";
  // The slow launch gives up at 8 s; its completion arrives at 9 s, in the middle of Chrome's
  // 1.5 s launch, and must neither end that wait nor become its answer.
  auto out = converse(world, {switchTo("Slow", 1), maps, switchTo("Slow", 3)});
  EXPECT_EQ(out.replies, (std::vector<Json>{none(1), ok(2, 600, "com.google.Chrome", "Google Chrome"),
                                            ok(3, 700, "com.example.slow", "Slow")}));
  // A second attempt while the first launch is still under way completes with it.
  out = converse(world, {switchTo("Slow", 1), switchTo("Slow", 2)});
  EXPECT_EQ(out.replies, (std::vector<Json>{none(1), ok(2, 700, "com.example.slow", "Slow")}));
}

struct NotesCase {
  const char* what;
  std::function<void(Json&)> change;
  Json reply;
  Json record;
};

TEST(DeskSwitchApp, RaycastNotesRaisesTheWindowOrOpensTheLink) {
  const std::string link = "raycast://extensions/raycast/raycast-notes/raycast-notes";
  // `late`: how long Raycast's answers took before the activation and before the raise.
  auto raisedAfter = [](double late = 0, double later = 0) {
    return Json::array(
        {{{"event", "activate"}, {"pid", raycast}, {"options", 0}, {"time", clockStart + late}, {"request", 1}},
         {{"event", "ax.performAction"},
          {"pid", raycast},
          {"element", "notes"},
          {"action", "AXRaise"},
          {"time", clockStart + later},
          {"request", 1}}});
  };
  const Json raised = raisedAfter();
  auto viaLinkAfter = [&](double late) {
    Json o = opened("/Applications/Raycast.app", std::vector<std::string>{link});
    o["time"] = clockStart + late;
    return Json::array({o});
  };
  const Json viaLink = viaLinkAfter(0);
  auto windows = [](Json list, Json tree = Json::object()) {
    return [list, tree](Json& w) {
      Json t = tree;
      t["pid"] = raycast;
      t["windows"] = list;
      w["accessibility"] = Json::array({t});
    };
  };
  const Json notes = {{"id", "notes"}, {"AXTitle", "Notes"}, {"actions", {{"AXRaise", 0}}}};
  const Json raycastOk = ok(1, raycast, "com.raycast.macos", "Raycast");
  const std::vector<NotesCase> cases = {
      {"the notes window is raised", windows({{{"id", "bar"}, {"AXTitle", "Search"}}, notes}), raycastOk, raised},
      {"a title that cannot be read counts as none",
       windows({{{"id", "bad"}, {"AXTitle", {{"code", -25204}}}}, {{"id", "num"}, {"AXTitle", 7}}, notes}), raycastOk,
       raised},
      {"the title must be exactly Notes", windows({{{"id", "n"}, {"AXTitle", "notes"}, {"actions", {{"AXRaise", 0}}}}}),
       raycastOk, viaLink},
      {"no windows", windows(Json::array()), raycastOk, viaLink},
      {"windows that cannot be read", windows({notes}, {{"code", -25204}}), raycastOk, viaLink},
      {"Raycast answering within its 0.2 s", windows({notes}, {{"delay", 0.19}}), raycastOk, raisedAfter(0.38, 0.57)},
      {"Raycast answering after its 0.2 s", windows({notes}, {{"delay", 0.21}}), raycastOk, viaLinkAfter(0.2)},
      {"a refused activation",
       [&](Json& w) {
         windows({notes})(w);
         w["applications"][1]["refusesActivation"] = true;
       },
       none(1), Json::array()},
      {"a window that does not take the raise", windows({{{"id", "notes"}, {"AXTitle", "Notes"}}}), none(1),
       Json::array({raised[0]})},
      {"a raise that fails", windows({{{"id", "notes"}, {"AXTitle", "Notes"}, {"actions", {{"AXRaise", -25200}}}}}),
       none(1), Json::array({raised[0]})},
      {"Raycast not running is launched with the link",
       [](Json& w) {
         w["applications"].erase(1);
         w["installed"]["/Applications"][1]["launch"] = {{"pid", 78}, {"name", "Raycast"}, {"policy", 1}};
       },
       ok(1, 78, "com.raycast.macos", "Raycast"), viaLink},
      {"Raycast neither running nor installed",
       [](Json& w) {
         w["applications"].erase(1);
         w["installed"]["/Applications"].erase(1);
       },
       none(1), Json::array()},
      {"a locked screen", [](Json& w) { w["session"]["CGSSessionScreenIsLocked"] = true; }, none(1), Json::array()},
  };
  for (const auto& c : cases) {
    Json world = baseWorld();
    if (c.change) c.change(world);
    for (const char* name : {"Raycast Notes", "raycast notes", "RAYCAST NOTES"}) {
      auto out = converse(world, {switchTo(name)});
      ASSERT_EQ(out.replies.size(), 1u) << c.what;
      EXPECT_EQ(out.replies[0], c.reply) << c.what << " / " << name;
      expectRecorded(out.record, c.record, std::string(c.what) + " / " + name);
    }
  }
  // Other spacing is another name: no application has it.
  auto out = converse(baseWorld(), {switchTo("Raycast  Notes")});
  EXPECT_EQ(out.replies[0], none(1));
  EXPECT_EQ(out.record, Json::array());
}

// Splits a query as a web server reads a form: items on "&", name and value on the first "=",
// "+" as a space, then %XX as the byte it names.
std::vector<std::pair<std::string, std::string>> formDecoded(const std::string& query) {
  auto decode = [](std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out += ' ';
      } else if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> items;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string_view item(query.data() + start, end - start);
    const auto eq = item.find('=');
    items.emplace_back(decode(item.substr(0, eq)), eq == std::string_view::npos ? "" : decode(item.substr(eq + 1)));
    start = end + 1;
  }
  return items;
}

std::string openMaps(const Json& route, int id = 1) {
  Json r = {{"id", id}, {"op", "openMaps"}};
  if (!route.is_discarded()) r["route"] = route;
  return r.dump();
}

const Json noRoute = Json(Json::value_t::discarded);

TEST(DeskOpenMaps, PlacesArriveIntactAsAServerDecodesThem) {
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"Rue A+B", "C++ Caf\xc3\xa9"},
      {"Tom & Jerry, 5th Ave", "a=b;c"},
      {"#1 Main Street", "100% Pure"},
      {"Z\xc3\xbcrich HB", "\xe6\x9d\xb1\xe4\xba\xac\xe9\xa7\x85"},
      {"two  spaces", "slash/and?query"},
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 home", "~tilde-dot._"},
  };
  for (const auto& [origin, destination] : routes) {
    auto out = converse(baseWorld(), {openMaps({{"origin", origin}, {"destination", destination}})});
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(out.replies[0], ok(1, 600, "com.google.Chrome", "Google Chrome")) << origin;
    ASSERT_EQ(out.record.size(), 1u) << origin;
    EXPECT_EQ(out.record[0]["app"], "/Applications/Google Chrome.app");
    const std::string address = out.record[0]["urls"][0];
    const std::string prefix = "https://www.google.com/maps/dir/?";
    ASSERT_EQ(address.substr(0, prefix.size()), prefix) << address;
    const std::string query = address.substr(prefix.size());
    // Nothing a server could read as a separator or a space is left unencoded inside an item.
    EXPECT_EQ(query.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%&="),
              std::string::npos)
        << query;
    EXPECT_EQ(formDecoded(query), (std::vector<std::pair<std::string, std::string>>{
                                      {"api", "1"}, {"origin", origin}, {"destination", destination}}))
        << query;
  }
}

Json& chromeBundle(Json& world) {
  for (Json& b : world["installed"]["/Applications"])
    if (b["file"] == "Google Chrome.app") return b;
  throw std::logic_error("the base world installs Chrome");
}

struct MapsCase {
  const char* what;
  std::function<void(Json&)> change;
  std::string request;
  Json reply;
  Json record;
};

TEST(DeskOpenMaps, OpensOnlyAWellFormedRouteInChrome) {
  const Json chrome = ok(1, 600, "com.google.Chrome", "Google Chrome");
  const std::string chromePath = "/Applications/Google Chrome.app";
  const std::string o120 = repeated("\xc3\xa9", 120);
  auto maps = [&](std::string url) { return Json::array({opened(chromePath, std::vector<std::string>{url})}); };
  const std::vector<MapsCase> cases = {
      {"no route: the plain maps page", nullptr, openMaps(noRoute), chrome, maps("https://www.google.com/maps")},
      {"a 120-cluster origin and a one-cluster destination", nullptr,
       openMaps({{"origin", o120}, {"destination", "x"}}), chrome,
       maps("https://www.google.com/maps/dir/?api=1&origin=" + repeated("%C3%A9", 120) + "&destination=x")},
      {"another key of text is allowed", nullptr, openMaps({{"origin", "a"}, {"destination", "b"}, {"mode", "walk"}}),
       chrome, maps("https://www.google.com/maps/dir/?api=1&origin=a&destination=b")},
      {"a 121-cluster origin", nullptr, openMaps({{"origin", o120 + "e"}, {"destination", "x"}}), none(1),
       Json::array()},
      {"another key with a number", nullptr, openMaps({{"origin", "a"}, {"destination", "b"}, {"zoom", 3}}), none(1),
       Json::array()},
      {"a route given as text", nullptr, openMaps("a to b"), none(1), Json::array()},
      {"a route given as null", nullptr, openMaps(nullptr), none(1), Json::array()},
      {"an empty route", nullptr, openMaps(Json::object()), none(1), Json::array()},
      {"no origin", nullptr, openMaps({{"destination", "b"}}), none(1), Json::array()},
      {"an empty destination", nullptr, openMaps({{"origin", "a"}, {"destination", ""}}), none(1), Json::array()},
      {"a destination that is a number", nullptr, openMaps({{"origin", "a"}, {"destination", 5}}), none(1),
       Json::array()},
      {"Chrome not installed",
       [](Json& w) {
         chromeBundle(w) = {{"file", "Chromium.app"}};
       },
       openMaps(noRoute), none(1), Json::array()},
      {"Chrome installed but not registered", [](Json& w) { chromeBundle(w)["registered"] = false; }, openMaps(noRoute),
       none(1), Json::array()},
      {"Chrome not reporting back in time", [](Json& w) { chromeBundle(w)["launch"]["after"] = 8.5; },
       openMaps(noRoute), none(1), maps("https://www.google.com/maps")},
      {"a locked screen", [](Json& w) { w["session"]["CGSSessionScreenIsLocked"] = true; }, openMaps(noRoute), none(1),
       Json::array()},
      {"a session that cannot be read", [](Json& w) { w.erase("session"); }, openMaps(noRoute), none(1), Json::array()},
  };
  for (const auto& c : cases) {
    Json world = baseWorld();
    if (c.change) c.change(world);
    auto out = converse(world, {c.request});
    ASSERT_EQ(out.replies.size(), 1u) << c.what;
    EXPECT_EQ(out.replies[0], c.reply) << c.what;
    EXPECT_EQ(out.record, c.record) << c.what;
  }
}

// The home folder that cannot be looked up is no home folder: its applications are not found, and
// nothing is opened in their place.
TEST(DeskSwitchApp, AHomeFolderThatCannotBeLookedUpIsNone) {
  Json world = baseWorld();
  const Outcome clean = converse(world, {switchTo("Notes Pro")});
  ASSERT_EQ(clean.replies, std::vector<Json>{ok(1, 620, "com.example.notespro", "Notes Pro")});
  for (int nth = 1;; ++nth) {
    world["faults"] = {{{"call", "process.homeFolder"}, {"nth", nth}}};
    const Outcome o = converse(world, {switchTo("Notes Pro")});
    bool faulted = false;
    for (const Json& r : o.record) faulted = faulted || r.value("event", "") == "fault";
    if (!faulted) {
      EXPECT_GT(nth, 1);
      break;
    }
    SCOPED_TRACE(nth);
    ASSERT_EQ(o.replies.size(), 1u);
    EXPECT_TRUE(o.replies[0] == none(1) || o.replies[0] == clean.replies[0]) << o.replies[0];
    for (const Json& r : o.record) EXPECT_TRUE(r.value("event", "") != "open" || r == clean.record[0]) << r;
  }
  world["faults"] = {{{"call", "process.homeFolder"}, {"times", 1000000}}};
  const Outcome never = converse(world, {switchTo("Notes Pro")});
  EXPECT_EQ(never.replies, std::vector<Json>{none(1)});
}

}  // namespace
