// `sim-world check`, run as a test writer runs it: over the demo world and over worlds with one
// mistake each, through the real executable.
#include "platform/sim/world_journal.h"
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Runs the sim-world tool as a separate process on world files and compares its exit status and
// printed lines. Status 0 means a sound world, with warnings printed if there are any, 1 means a
// mistake in the world, and 2 a file that cannot be read. Most cases come from tables of Mistake
// entries that expectNamed writes to a file and checks, while other tests gather their input from
// the demo and docs folders, so that examples and checker stay in agreement. The last part covers
// `show`, which merges a world with its journal.
e2e::Run checkFile(const std::string& path) { return e2e::run(SIM_WORLD_TOOL, {"check", path}, {}, ""); }

// A world text with one mistake, and how the check's first line about it begins.
struct Mistake {
  const char* name;
  std::string text;
  std::string says;  // the start of the line after the file name
};

// Checks the mistake's world text: the check ends with `status` and its output begins with the
// file name and what the mistake says. Gives the run, for what the case checks besides.
e2e::Run expectNamed(const Mistake& c, int status) {
  e2e::TempDir dir;
  const std::string path = dir.write("world.json", c.text);
  auto run = checkFile(path);
  EXPECT_EQ(run.exit.status, status) << c.name;
  // Searching backwards from position 0 can match at the start only, so this is a prefix test. The
  // rest of the line, such as a long list of allowed keys, may change without breaking a case.
  EXPECT_EQ(run.out.rfind(path + ": " + c.says, 0), 0u) << c.name << "\n" << run.out;
  return run;
}

// Every world of demo/ and every world the documentation shows (its JSON blocks that are not
// record entries or reports): a test writer copies them. The worlds the other tests write are checked as they
// are written (tests/support/child.cpp).
// A Messages store's description (world-pim.md), which a world names with "messagesStore", is no
// world: its "messages" are an array.
bool storeDescription(const Json& j) { return j.is_object() && j.contains("messages") && j["messages"].is_array(); }

TEST(SimWorldCheck, TheDemoAndDocumentedWorldsAreSound) {
  std::vector<std::string> worlds;
  for (const auto& f : std::filesystem::directory_iterator(std::string(SOURCE_ROOT) + "/demo")) {
    if (f.path().extension() != ".json") continue;
    std::ifstream in(f.path());
    // With exceptions off, a file that does not parse gives a discarded value, which is not an
    // object. It therefore counts as a world, and the check below reports it instead of passing
    // over it.
    if (!storeDescription(Json::parse(in, nullptr, false))) worlds.push_back(f.path().string());
  }
  // Without this, a wrong or empty demo folder would leave nothing to check and the test could
  // pass.
  ASSERT_FALSE(worlds.empty());
  e2e::TempDir dir;
  for (const auto& f : std::filesystem::directory_iterator(std::string(SOURCE_ROOT) + "/docs")) {
    if (f.path().extension() != ".md") continue;
    std::ifstream in(f.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    const std::string open = "```json\n";
    int n = 0;
    // The search goes on from just behind the opening fence, so each round moves forward. A
    // closing fence is not taken for an opening one, because "json" and a line feed must follow
    // the backquotes.
    for (auto at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
      at += open.size();
      const auto end = page.find("```", at);
      if (end == std::string::npos) break;
      // Unlike a demo file, a block that does not parse is left out, since a discarded value is
      // not an object. The blocks kept are numbered per page, so a failure on a name such as
      // world-pim-2.json leads to the page and roughly to the place.
      const Json block = Json::parse(page.substr(at, end - at), nullptr, false);
      // Record entries, run reports and Messages store descriptions are shown in JSON blocks too.
      if (block.is_object() && !block.contains("event") && !block.contains("counts") && !storeDescription(block))
        worlds.push_back(dir.write(f.path().stem().string() + "-" + std::to_string(++n) + ".json", block.dump()));
    }
  }
  for (const auto& w : worlds) {
    auto run = checkFile(w);
    EXPECT_EQ(run.exit.status, 0) << w << "\n" << run.out;
    // Warnings leave the status at 0, so the empty output is what proves that there are none.
    EXPECT_EQ(run.out, "") << w;
  }
}

TEST(SimWorldCheck, EveryDocumentedAreaPassesWithItsKeys) {
  e2e::TempDir dir;
  // Uses several of the forms a value may take: an authorization as a number or a name, a locale
  // as text or an object, an end with or without a time of day. In nlohmann/json a brace list
  // becomes an object only if each element is a pair that starts with a string, and an array
  // otherwise. A list holding one object therefore needs a further pair of braces; dropping it
  // would turn the list into the object itself.
  const Json world = {
      {"clock", 1767225600},
      {"uptime", 5},
      {"clockPauses", {1, 2.5}},
      {"applications", {{{"pid", 9}, {"policy", 0}, {"terminated", false}, {"instance", 1}}}},
      {"accessibility",
       {{{"pid", 9},
         {"AXTitle", "x"},
         {"windows",
          {{{"id", "w"},
            {"frame", {0, 0, 10, 10}},
            {"AXRole", {{"code", -25205}}},
            {"children", {{{"id", "c"}, {"gone", true}}}}}}},
         {"atPoint", {{{"at", {1, 2}}, {"element", "w"}}}}}}},
      {"windowLevels", {{"floating", 3}}},
      {"windowListFails", {17}},
      {"messages",
       {{"automation", "ask"}, {"chats", {{{"id", "c"}, {"participants", {{{"id", "p"}, {"handle", "h"}}}}}}}}},
      {"eventkit",
       {{"authorization", {{"event", 3}, {"reminder", "denied"}}},
        {"prompt", {{"event", {{"answer", true}, {"after", 2}}}}},
        {"calendars", {{{"id", "cal"}, {"entityTypes", 3}, {"writable", true}}}},
        {"events",
         {{{"id", "e"},
           {"calendar", "cal"},
           {"start", "2026-01-02"},
           {"end", "2026-01-02T10:00:00"},
           {"recurrence", {{"frequency", "weekly"}, {"count", 2}}}}}},
        {"fail", {"saveEvent"}}}},
      {"contacts",
       {{"authorization", "authorized"},
        {"contacts", {{{"givenName", "Ana"}, {"emails", {"a@x.org"}}}}},
        {"enumerateError", {{"after", 1}}}}},
      {"location",
       {{"servicesEnabled", true},
        {"authorization", 3},
        {"updates", {{{"at", 1}, {"locations", {{{"latitude", 52.5}, {"longitude", 13.4}}}}}}},
        {"failures", {{{"at", 2}, {"code", 1}}}}}},
      {"speech",
       {{"locales", {"en_US", {{"identifier", "fr_FR"}, {"onDevice", true}}}},
        {"timeline", {{{"at", 0.5}, {"result", {{"text", "hi"}, {"final", true}}}}, {{"at", 1}, {"error", true}}}}}},
      {"audio", {{"microphone", "authorized"}, {"input", {{"sampleRate", 44100}, {"channels", 1}}}, {"buffers", 3}}},
      {"transcriber", {{"available", true}, {"results", {{{"text", "hi"}, {"final", true}}}}}},
      {"record", {{{"event", "haptic"}, {"time", 1767225600}}}},
  };
  auto run = checkFile(e2e::writeWorld(dir, world));
  EXPECT_EQ(run.exit.status, 0) << run.out;
  EXPECT_EQ(run.out, "");
}

TEST(SimWorldCheck, EachMistakeIsNamedByItsPath) {
  // A path starts at "$", adds ".key" for a member and "[n]" for an element counted from 0, and
  // takes a key as it stands, even with a slash in it. After a trailing comma the path names the
  // element that should have followed: with one entry in "updates" the error is at updates[1].
  const Mistake cases[] = {
      {"a lone surrogate escape", R"({"contacts": {"contacts": [{"givenName": "\ud83d"}]}})",
       "$.contacts.contacts[0].givenName: not valid JSON"},
      {"a trailing comma", R"({"location": {"updates": [{"at": 1},]}})", "$.location.updates[1]: not valid JSON"},
      {"invalid UTF-8", "{\"home\": \"\xC3\x28\"}", "$.home: not valid JSON"},
      {"not an object", "[1]", "$: expected an object, found an array"},
      {"an unknown top-level key", R"({"colck": 1})",
       "$.colck: unknown key (\"clock\" misspelt?); expected one of clock,"},
      {"an unknown key in an area", R"({"location": {"update": []}})", "$.location.update: unknown key"},
      {"a text for a boolean", R"({"trusted": "yes"})", "$.trusted: expected a boolean, found text"},
      {"a negative time", R"({"speech": {"timeline": [{"at": -1}]}})", "$.speech.timeline[0].at: out of range"},
      {"an unknown status", R"({"eventkit": {"authorization": {"event": "full"}}})",
       "$.eventkit.authorization.event: expected a status name or its integer"},
      {"a status integer out of range", R"({"contacts": {"authorization": 7}})", "$.contacts.authorization: expected"},
      {"a pid out of range", R"({"applications": [{"pid": 0}]})", "$.applications[0].pid: out of range"},
      {"an integer with a fraction", R"({"audio": {"buffers": 1.5}})", "$.audio.buffers: expected an integer"},
      {"a latitude out of range", R"({"location": {"updates": [{"at": 0, "locations": [{"latitude": 91}]}]}})",
       "$.location.updates[0].locations[0].latitude: out of range"},
      {"a time that does not parse", R"({"clock": "tomorrow"})", "$.clock: expected seconds since 1970"},
      {"a nested element's key", R"({"accessibility": [{"pid": 1, "windows": [{"children": [{"gon": true}]}]}]})",
       "$.accessibility[0].windows[0].children[0].gon: unknown key"},
      {"a locale of neither form", R"({"speech": {"locales": [4]}})", "$.speech.locales[0]: expected an identifier"},
      {"a folder entry's key", R"({"installed": {"/Applications": [{"file": "A.app", "bundleID": "a"}]}})",
       "$.installed./Applications[0].bundleID: unknown key"},
      {"a launch's pid out of range", R"({"installed": {"/Applications": [{"file": "A.app", "launch": {"pid": -1}}]}})",
       "$.installed./Applications[0].launch.pid: out of range"},
      {"an action's result that is text",
       R"({"accessibility": [{"pid": 1, "windows": [{"actions": {"AXRaise": "ok"}}]}]})",
       "$.accessibility[0].windows[0].actions.AXRaise: expected a result code or {code, delay}"},
      {"a reminder's due key", R"({"eventkit": {"reminders": [{"id": "r", "due": {"year": 2025, "mon": 3}}]}})",
       "$.eventkit.reminders[0].due.mon: unknown key"},
      {"an unknown fault", R"({"eventkit": {"fail": ["saveReminders"]}})", "$.eventkit.fail[0]: expected a call name"},
      {"a sample before the capture", R"({"capture": {"samples": [{"at": -1}]}})",
       "$.capture.samples[0].at: out of range"},
      {"a capture key", R"({"capture": {"permited": true}})",
       "$.capture.permited: unknown key (\"permitted\" misspelt?)"},
      {"a colour channel", R"({"images": {"doc": {"fill": [256, 0, 0]}}})", "$.images.doc.fill[0]: out of range"},
  };
  for (const auto& c : cases) expectNamed(c, 1);
}

// A text that is not valid JSON is named where nlohmann/json's reader, reading it event by event,
// breaks: the member, the byte, the line and column (a line feed starts a line at column 0), and
// the reader's own words, with what it read since the last string or number began.
TEST(SimWorldCheck, ABrokenTextIsNamedWhereItsReaderBreaks) {
  const Mistake cases[] = {
      {"an entry after a line feed", "{\n  \"location\": {\n    \"updates\": [1,\n      2 3]\n  }\n}",
       R"($.location.updates[2]: not valid JSON at byte 46 (parse error at line 4, column 9: syntax error while parsing array - unexpected number literal; expected ']'))"},
      {"a literal after a number and a line feed", "{\"a\": 12\n x}",
       R"($.a: not valid JSON at byte 11 (parse error at line 2, column 2: syntax error while parsing object - invalid literal; last read: '12<U+000A> x'; expected '}'))"},
      {"a literal cut short", "{\"clock\": 1,\n \"home\": tru}",
       R"($.home: not valid JSON at byte 26 (parse error at line 2, column 13: syntax error while parsing value - invalid literal; last read: '"home": tru}'))"},
      {"a line feed in a string", "{\"home\": \"two\nlines\"}",
       R"($.home: not valid JSON at byte 14 (parse error at line 2, column 0: syntax error while parsing value - invalid string: control character U+000A (LF) must be escaped to \u000A or \n; last read: '"two<U+000A>'))"},
      {"a string never closed", "{\"home\": \"never closed",
       R"($.home: not valid JSON at byte 23 (parse error at line 1, column 23: syntax error while parsing value - invalid string: missing closing quote; last read: '"never closed'))"},
      {"a missing colon after a byte-order mark", "\xEF\xBB\xBF{\"a\" 1}",
       R"($.a: not valid JSON at byte 9 (parse error at line 1, column 9: syntax error while parsing object separator - unexpected number literal; expected ':'))"},
      {"a number beyond a double", "[1e999]", R"($[0]: not valid JSON at byte 6 (number overflow parsing '1e999'))"},
  };
  // The expected texts quote the JSON library's own messages, so a change of its wording has to be
  // followed in the table.
  for (const auto& c : cases) expectNamed(c, 1);
}

// What the simulation takes but likely not as meant: warned about, the world still sound.
TEST(SimWorldCheck, LikelyMistakesAreWarnedAboutWithoutFailing) {
  // Some expectations stop right after the unknown name; whether a suggestion follows there is not
  // checked.
  const Mistake cases[] = {
      {"an attribute key misspelt (the element would have no role)",
       R"({"accessibility": [{"pid": 1, "windows": [{"id": "w", "AXRoel": "AXWindow"}]}]})",
       "$.accessibility[0].windows[0].AXRoel: warning: looks like \"AXRole\" misspelt"},
      {"an attribute key in another letter case", R"({"accessibility": [{"pid": 1, "AXtitle": "x"}]})",
       "$.accessibility[0].AXtitle: warning: looks like \"AXTitle\" misspelt"},
      {"an unknown role name", R"({"accessibility": [{"pid": 1, "windows": [{"AXRole": "AXButon"}]}]})",
       "$.accessibility[0].windows[0].AXRole: warning: unknown role name \"AXButon\" (\"AXButton\" misspelt?)"},
      {"an unknown role name in an answer",
       R"({"accessibility": [{"pid": 1, "windows": [{"AXRole": {"value": "AXPasswordField"}}]}]})",
       "$.accessibility[0].windows[0].AXRole.value: warning: unknown role name \"AXPasswordField\""},
      {"an unknown subrole name", R"({"accessibility": [{"pid": 1, "windows": [{"AXSubrole": "AXSecureField"}]}]})",
       "$.accessibility[0].windows[0].AXSubrole: warning: unknown subrole name \"AXSecureField\""},
      {"a session key misspelt", R"({"session": {"CGSSessionScreenIsLockd": false}})",
       "$.session.CGSSessionScreenIsLockd: warning: looks like \"CGSSessionScreenIsLocked\" misspelt"},
      {"a window-list key misspelt", R"({"windowList": [{"kCGWindowOwnerPid": 4}]})",
       "$.windowList[0].kCGWindowOwnerPid: warning: looks like \"kCGWindowOwnerPID\" misspelt"},
      {"an application folder misspelt", R"({"installed": {"/Aplications": []}})",
       "$.installed./Aplications: warning: looks like \"/Applications\" misspelt"},
      {"a fault's call misspelt (the rule never fires)", R"({"faults": [{"call": "eventkit.authorisationStatus"}]})",
       "$.faults[0].call: warning: unknown call name \"eventkit.authorisationStatus\" "
       "(\"eventkit.authorizationStatus\" misspelt?)"},
      {"a fault's call of no area", R"({"faults": [{"call": "audio.record", "nth": 2}]})",
       "$.faults[0].call: warning: unknown call name \"audio.record\""},
  };
  for (const auto& c : cases) {
    const auto run = expectNamed(c, 0);
    // One mistake must draw exactly one line: expectNamed looks only at the start of the output
    // and would not notice a second warning.
    EXPECT_EQ(run.lines().size(), 1u) << c.name << "\n" << run.out;
  }
  // Known names and attributes of the platform's own draw no warning.
  e2e::TempDir dir;
  // AXCustomThing resembles no known attribute and is accepted in silence, so it is the likeness
  // to a known name that draws a warning, not being unknown.
  auto run = checkFile(dir.write("world.json", R"({"accessibility": [{"pid": 1, "AXRole": "AXApplication", "windows": [
      {"AXRole": "AXWindow", "AXSubrole": "AXStandardWindow", "AXTitle": "t", "AXCustomThing": 1}]}]})"));
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.out, "");
  // Nor do the calls of the permission checks and requests, the engine and the capture.
  Json faults = Json::array();
  for (const char* call : {"eventkit.authorizationStatus",
                           "eventkit.requestFullAccessToEvents",
                           "eventkit.requestFullAccessToReminders",
                           "eventkit.requestAccess",
                           "contacts.authorizationStatus",
                           "contacts.requestAccess",
                           "contacts.stringFromContact",
                           "location.authorizationStatus",
                           "location.requestWhenInUseAuthorization",
                           "location.startUpdatingLocation",
                           "location.stopUpdatingLocation",
                           "audio.microphoneStatus",
                           "audio.requestMicrophoneAccess",
                           "audio.installTap",
                           "audio.prepare",
                           "speech.authorizationStatus",
                           "speech.requestAuthorization",
                           "speech.supportsOnDeviceRecognition",
                           "capture.preflightScreenCaptureAccess",
                           "capture.shareableContent",
                           "capture.addScreenOutput",
                           "capture.startCapture",
                           "capture.sampleAttachments",
                           "capture.imageBuffer",
                           "image.jpegRepresentation",
                           "vision.perform",
                           "haptics.perform",
                           "process.homeFolder",
                           "ax.owningPid"})
    faults.push_back({{"call", call}, {"code", 2}});
  // All the calls go into one world, because a warning would name its rule by index, as in
  // $.faults[3].call.
  run = checkFile(dir.write("faults.json", Json{{"faults", faults}}.dump()));
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.out, "");
}

// Every call the areas' pages list under "Faults" is one the checker knows: a rule naming it draws
// no warning.
TEST(SimWorldCheck, KnowsEveryDocumentedFaultCall) {
  // The floor of 80 further down protects this list: if a heading or the table layout changed, too
  // few calls would be found and the final loop would prove little or nothing.
  std::vector<std::string> calls;
  for (const auto& f : std::filesystem::directory_iterator(std::string(SOURCE_ROOT) + "/docs")) {
    const std::string name = f.path().filename().string();
    if (!name.starts_with("world-") || f.path().extension() != ".md") continue;
    std::ifstream in(f.path());
    // Starts as false for each page, so a section left open at the end of one page does not run
    // into the next.
    bool faults = false;
    for (std::string line; std::getline(in, line);) {
      // Only second-level headings open or close the section. A "### " heading has a third "#"
      // where the space would be, so tables under it still count.
      if (line.starts_with("## ")) faults = line == "## Faults";
      // A table row's first cell: the call, or several, each in backquotes.
      if (!faults || !line.starts_with("| `")) continue;
      // Takes what lies between the first two bars. For "| `a.b` | x |" the second bar is at 8, so
      // 7 characters are taken from position 1. If there is no second bar, the huge length is cut
      // to the rest of the line.
      const std::string cell = line.substr(1, line.find('|', 1) - 1);
      for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at + 1)) {
        const std::size_t end = cell.find('`', at + 1);
        // A backquote without a partner ends the cell; the calls already found in it are kept.
        if (end == std::string::npos) break;
        // The rule's own keys are listed in the same section: a call is "<area>.<operation>".
        if (std::string call = cell.substr(at + 1, end - at - 1); call.find('.') != std::string::npos)
          calls.push_back(call);
        // Steps to the closing backquote, so that the next search begins behind it. Otherwise that
        // quote would be read as an opening one, and the text between two calls would be taken for
        // a call.
        at = end;
      }
    }
  }
  // The core's, the accessibility, pictures, capture, store, calendar, contacts, location and voice calls.
  EXPECT_GE(calls.size(), 80u);
  e2e::TempDir dir;
  for (const std::string& call : calls) {
    // One world per call ties a warning to the call printed with the failure. A call listed on two
    // pages is simply checked twice.
    auto run = checkFile(dir.write("world.json", Json{{"faults", {{{"call", call}}}}}.dump()));
    EXPECT_EQ(run.exit.status, 0) << call;
    EXPECT_EQ(run.out, "") << call;
  }
}

// `sim-world show` writes the world as the simulation reads it: the file with its journal.
TEST(SimWorldShow, WritesTheWorldWithWhatItsJournalHolds) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, {{"frontmost", 1}});
  // Read in binary because the journal's header carries the size and fingerprint of this text,
  // which must match the bytes on disk. The text comes from the file and not from the literal
  // above, since writeWorld decides how it is laid out.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const Json tap = {{"event", "haptic"}, {"time", 1767225600}};
  // The journal lies beside the world under the same name with ".journal" added. Its line sets the
  // value at the JSON pointer /frontmost to 412 and brings one record entry.
  dir.write("world.json.journal", sim::journal::header(text.str().size(), sim::journal::fingerprint(text.str())) +
                                      sim::journal::line({{"/frontmost", Json(412)}}, &tap));
  auto run = e2e::run(SIM_WORLD_TOOL, {"show", path}, {}, "");
  EXPECT_EQ(run.exit.status, 0);
  // Both effects show: the journal's 412 replaces the file's 1, and a "record" list appears
  // although the world file has none.
  EXPECT_EQ(Json::parse(run.out), (Json{{"frontmost", 412}, {"record", Json::array({tap})}}));
  EXPECT_EQ(e2e::run(SIM_WORLD_TOOL, {"show", dir.path() + "/none.json"}, {}, "").exit.status, 2);
}

// Status 2 keeps a file that could not be read apart from a world with mistakes, which gives 1.
TEST(SimWorldCheck, AFileThatCannotBeReadIsAnUsageError) {
  auto run = checkFile("/nonexistent/world.json");
  EXPECT_EQ(run.exit.status, 2);
}

}  // namespace
