// desk-helper's request loop, driven through real pipes as the host app drives it.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Starts the helper executable on a JSON world named by SIM_WORLD, feeds it request lines and
// checks its reply lines, its exit status and the entries left under the world's "record" key.
// Conversations whose input is fixed beforehand go through expectConversation or e2e::run, which
// hand over the whole input at once. Tests where the world changes between two requests hold an
// e2e::Child instead and go in step: write a line, read its reply, change the world, write the
// next line. The host app is the test process itself, entered in the world under its own pid.
const Json unlocked = {{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}};

// Every rejected entry has its own reason: policy 2, policy 1, no bundle id, an empty one,
// terminated, not listed, no name. Pids 77 and 91 share policy 1, yet only 77 is reported, so the
// policy alone does not decide. Safari has to stay at index 0, because a test below marks it
// terminated by that index.
Json demoApps(int hostPid) {
  return Json::array({
      {{"pid", 412}, {"bundleId", "com.apple.Safari"}, {"name", "Safari"}, {"policy", 0}},
      {{"pid", 77}, {"bundleId", "com.raycast.macos"}, {"name", "Raycast"}, {"policy", 1}},
      {{"pid", 90}, {"bundleId", "com.apple.dock"}, {"name", "Dock"}, {"policy", 2}},
      {{"pid", 91}, {"bundleId", "com.example.menu"}, {"name", "Menu"}, {"policy", 1}},
      {{"pid", 92}, {"name", "No Bundle"}, {"policy", 0}},
      {{"pid", 93}, {"bundleId", ""}, {"name", "Empty Bundle"}, {"policy", 0}},
      {{"pid", 94}, {"bundleId", "com.example.quit"}, {"name", "Quit"}, {"policy", 0}, {"terminated", true}},
      {{"pid", 95}, {"bundleId", "com.example.hidden"}, {"name", "Unlisted"}, {"policy", 0}, {"listed", false}},
      {{"pid", 96}, {"bundleId", "com.example.nameless"}, {"policy", 0}},
      {{"pid", hostPid}, {"bundleId", "com.example.host"}, {"name", "Host"}, {"policy", 0}},
  });
}

struct Exchange {
  // Held without its line feed, which expectConversation adds. It may contain a CR or a NUL byte.
  std::string request;
  std::optional<Json> reply;  // nothing: the line gets no reply
};

// Writes every request, closes standard input, and checks the replies in order and the exit.
void expectConversation(const Json& world, const std::vector<Exchange>& exchanges) {
  e2e::TempDir dir;
  std::string input;
  std::vector<Json> expected;
  for (const auto& e : exchanges) {
    input += e.request + "\n";
    // A request without a reply leaves no gap in the list, so an unwanted answer shows up as a
    // surplus element. The first test below sends 17 lines and expects 6 replies.
    if (e.reply) expected.push_back(*e.reply);
  }
  // The whole input is supplied up front, so this proves the order of the replies but not when
  // each one came.
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", e2e::writeWorld(dir, world)}}, input);
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<Json> got;
  // A reply line that is not JSON makes parse throw, which fails the test. Numbers compare by
  // value, so the form in which an id is written is not checked here.
  for (const auto& line : run.lines()) got.push_back(Json::parse(line));
  EXPECT_EQ(got, expected);
}

// A line needs a whole-number id and an op to be answered at all; with both present, an op the
// helper does not know gets "unsupported". An id of 3.0 counts as 3, and of two "op" keys the last
// one wins, so request 7 asks for "nonsense". The NUL case needs its explicit length of 26 (21
// bytes of JSON, the NUL, 4 of junk): without it the string would end at the NUL and be a good
// request. The nested brackets come to 10000 bytes, which is over the line limit too.
TEST(DeskLoop, LinesThatCannotBeReadGetNoReplyAndTheLoopGoesOn) {
  expectConversation(
      Json::object(),
      {
          {"", std::nullopt},
          {"[]", std::nullopt},
          {"42", std::nullopt},
          {"not json", std::nullopt},
          {R"({"op":"front"})", std::nullopt},
          {R"({"id":"3","op":"front"})", std::nullopt},
          {R"({"id":3.0,"op":"front"})", Json{{"id", 3}, {"status", "ok"}}},
          {R"({"id":4})", std::nullopt},
          {std::string("{\"id\":5,\"op\":\"front\"}\0junk", 26), std::nullopt},
          {"{\"id\":6,\"op\":\"\xc3\x28\"}", std::nullopt},
          {std::string(5000, '[') + std::string(5000, ']'), std::nullopt},
          {R"({"id":7,"op":"front","op":"nonsense"})", Json{{"id", 7}, {"status", "unsupported"}}},
          {R"({"id":8,"op":"frontX"})", Json{{"id", 8}, {"status", "unsupported"}}},
          {R"({"id":9,"op":"Front"})", Json{{"id", 9}, {"status", "unsupported"}}},
          {R"({"id":1e400,"op":"front"})", std::nullopt},
          {R"({"id":10,"op":"haptic","x":123456789012345678901234567890})", Json{{"id", 10}, {"status", "ok"}}},
          {"{\"id\":11,\"op\":\"front\"}\r", Json{{"id", 11}, {"status", "ok"}}},
      });
}

// The session is unlocked so that a locked screen cannot be the cause of a refusal. A name that is
// absent or not text gives "none", while an absent or non-numeric coordinate gives "error".
TEST(DeskLoop, ArgumentGuardsOwnedByTheLoop) {
  expectConversation(
      {{"session", unlocked}},
      {
          {R"({"id":1,"op":"switchApp"})", Json{{"id", 1}, {"status", "none"}}},
          {R"({"id":2,"op":"switchApp","name":7})", Json{{"id", 2}, {"status", "none"}}},
          {R"({"id":3,"op":"hit","x":500})", Json{{"id", 3}, {"status", "error"}}},
          {R"({"id":4,"op":"hit","x":"500","y":300})", Json{{"id", 4}, {"status", "error"}}},
          {R"({"id":5,"op":"hit","x":1e400,"y":300})", std::nullopt},  // not even JSON the loop accepts
          {R"({"id":6,"op":"windows","x":0,"y":0,"width":10})", Json{{"id", 6}, {"status", "error"}}},
          {R"({"id":7,"op":"windows","y":0,"width":10,"height":10})", Json{{"id", 7}, {"status", "error"}}},
      });
}

TEST(DeskLoop, TheLineLimitIs4096BytesOfUtf8) {
  // Builds a request of exactly `total` bytes, mostly of two-byte characters, so that counting
  // characters instead of bytes would give another result. For 4096 and a one-digit id the head
  // takes 28 bytes and the closing quote and brace 2, which leaves 4066 bytes, or 2033 characters.
  // For 4097 one byte is left over, and the second loop fills it with an "x".
  auto line = [](std::size_t total, int id) {
    std::string head = R"({"id":)" + std::to_string(id) + R"(,"op":"front","pad":")";
    std::string pad;
    while (head.size() + pad.size() + 2 + 2 <= total) pad += "\xc3\xa9";
    while (head.size() + pad.size() + 2 < total) pad += "x";
    std::string l = head + pad + "\"}";
    // Guards the arithmetic above: a line one byte off would test the wrong side of the limit.
    EXPECT_EQ(l.size(), total);
    return l;
  };
  expectConversation(Json::object(), {
                                         {line(4096, 1), Json{{"id", 1}, {"status", "ok"}}},
                                         {line(4097, 2), std::nullopt},
                                         {line(4096, 3) + "\r", Json{{"id", 3}, {"status", "ok"}}},
                                         {line(100000, 4), std::nullopt},
                                         {R"({"id":5,"op":"front"})", Json{{"id", 5}, {"status", "ok"}}},
                                     });
  // A last line without a line feed keeps a trailing CR, and it counts toward the limit.
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", ""}}, line(4096, 6) + "\r");
  // 4096 bytes and the CR make 4097, so the line is dropped, and dropping the last line does not
  // change the exit status.
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.out, "");
  // 4095 bytes and the CR make exactly 4096. The CR that stays on the line does no harm, because
  // JSON counts it as white space.
  run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", ""}}, line(4095, 7) + "\r");
  EXPECT_EQ(run.out, "{\"id\":7,\"status\":\"ok\"}\n");
}

// Whatever is wrong with the pid, the answer is "none" and not "error": zero, negative, one past
// the 32-bit maximum, a fraction, text, absent, or unknown to the world. A pid of 412.0 has no
// fractional part and is taken as 412.
TEST(DeskLoop, ApplicationReportsOnlySelectableRunningApps) {
  const int host = static_cast<int>(::getpid());
  // Locked on purpose: "application" does not consult the lock, nor refuse the host app.
  Json world = {{"session", {{"CGSSessionScreenIsLocked", true}}}, {"applications", demoApps(host)}};
  auto ok = [](int id, int pid, const char* bundle, const char* name) {
    return Json{{"id", id}, {"status", "ok"}, {"pid", pid}, {"appId", bundle}, {"app", name}};
  };
  auto none = [](int id) { return Json{{"id", id}, {"status", "none"}}; };
  expectConversation(world,
                     {
                         {R"({"id":1,"op":"application","pid":412})", ok(1, 412, "com.apple.Safari", "Safari")},
                         {R"({"id":2,"op":"application","pid":77})", ok(2, 77, "com.raycast.macos", "Raycast")},
                         {R"({"id":3,"op":"application","pid":90})", none(3)},
                         {R"({"id":4,"op":"application","pid":91})", none(4)},
                         {R"({"id":5,"op":"application","pid":92})", none(5)},
                         {R"({"id":6,"op":"application","pid":93})", none(6)},
                         {R"({"id":7,"op":"application","pid":94})", none(7)},
                         {R"({"id":8,"op":"application","pid":95})", none(8)},
                         {R"({"id":9,"op":"application","pid":96})", none(9)},
                         {R"({"id":10,"op":"application","pid":0})", none(10)},
                         {R"({"id":11,"op":"application","pid":-412})", none(11)},
                         {R"({"id":12,"op":"application","pid":2147483648})", none(12)},
                         {R"({"id":13,"op":"application","pid":412.5})", none(13)},
                         {R"({"id":14,"op":"application","pid":"412"})", none(14)},
                         {R"({"id":15,"op":"application"})", none(15)},
                         {R"({"id":16,"op":"application","pid":4242})", none(16)},
                         {R"({"id":17,"op":"application","pid":412.0})", ok(17, 412, "com.apple.Safari", "Safari")},
                         {"{\"id\":18,\"op\":\"application\",\"pid\":" + std::to_string(host) + "}",
                          ok(18, host, "com.example.host", "Host")},
                     });
}

// front/restore: the remembered application is activated once, and never the host app.
struct FrontCase {
  const char* name;
  std::string requests;
  bool quitBetween;
  // What the world's "record" must hold after the run, in order; empty when nothing may be
  // activated.
  std::vector<Json> activations;
};

TEST(DeskLoop, FrontAndRestore) {
  const int host = static_cast<int>(::getpid());
  const std::string front = R"({"id":1,"op":"front"})"
                            "\n";
  const std::string restore = R"({"id":2,"op":"restore"})"
                              "\n";
  // Request 2, the restore, activates.
  const Json safari = {{"event", "activate"}, {"pid", 412}, {"options", 0}, {"time", 1767225600}, {"request", 2}};
  // Each case gets its own directory and helper process, because the activations are read back
  // from the world file and the application remembered by one case must not reach the next.
  for (const auto& c : std::vector<FrontCase>{
           {"front then restore", front + restore, false, {safari}},
           {"second restore does nothing", front + restore + restore, false, {safari}},
           {"restore without front", restore, false, {}},
       }) {
    e2e::TempDir dir;
    Json world = {{"session", unlocked}, {"applications", demoApps(host)}, {"frontmost", 412}};
    const std::string path = e2e::writeWorld(dir, world);
    auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}}, c.requests);
    EXPECT_EQ(run.exit.status, 0) << c.name;
    // Restore answers "ok" even when it activates nothing, so the replies cannot tell the cases
    // apart and the record has to.
    for (const auto& line : run.lines()) EXPECT_EQ(Json::parse(line)["status"], "ok") << c.name;
    Json saved = e2e::readWorld(path);
    // A run that recorded nothing may leave no "record" key; the default makes that equal to an
    // empty list.
    EXPECT_EQ(saved.value("record", Json::array()), Json(c.activations)) << c.name;
  }
}

// With Safari remembered by request 1, a second "front" that finds the host app in front must
// clear the memory and not keep the old value. Otherwise request 3 would activate pid 412.
TEST(DeskLoop, FrontWhileTheHostAppIsFrontmostForgetsTheEarlierApp) {
  const int host = static_cast<int>(::getpid());
  e2e::TempDir dir;
  const std::string path =
      e2e::writeWorld(dir, {{"session", unlocked}, {"applications", demoApps(host)}, {"frontmost", 412}});
  e2e::Child child(DESK_HELPER, {}, {{"SIM_WORLD", path}});
  child.writeLine(R"({"id":1,"op":"front"})");
  // The reply has to be read before the world is rewritten. It shows that request 1 was handled
  // while Safari was still frontmost.
  ASSERT_EQ(child.readJson()->at("status"), "ok");
  // The host app comes to the front between requests (the world changes under the helper).
  Json w = e2e::readWorld(path);
  w["frontmost"] = host;
  e2e::writeWorld(dir, w);
  child.writeLine(R"({"id":2,"op":"front"})");
  ASSERT_EQ(child.readJson()->at("status"), "ok");
  child.writeLine(R"({"id":3,"op":"restore"})");
  ASSERT_EQ(child.readJson()->at("status"), "ok");
  EXPECT_EQ(child.finish().status, 0);
  // The key must be missing altogether, and the file is read only after the helper has ended.
  EXPECT_FALSE(e2e::readWorld(path).contains("record"));
}

TEST(DeskLoop, RestoreAfterTheRememberedAppQuitActivatesNothing) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(
      dir, {{"session", unlocked}, {"applications", demoApps(static_cast<int>(::getpid()))}, {"frontmost", 412}});
  e2e::Child child(DESK_HELPER, {}, {{"SIM_WORLD", path}});
  child.writeLine(R"({"id":1,"op":"front"})");
  ASSERT_TRUE(child.readJson());
  Json w = e2e::readWorld(path);
  // Index 0 is Safari, pid 412, the application that request 1 remembered.
  w["applications"][0]["terminated"] = true;
  e2e::writeWorld(dir, w);
  child.writeLine(R"({"id":2,"op":"restore"})");
  EXPECT_EQ(*child.readJson(), (Json{{"id", 2}, {"status", "ok"}}));
  EXPECT_EQ(child.finish().status, 0);
  EXPECT_FALSE(e2e::readWorld(path).contains("record"));
}

TEST(DeskLoop, HapticIsPlayedAndRecorded) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, Json::object());
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}}, "{\"id\":1,\"op\":\"haptic\"}\n");
  // Compared as text, so the key order and the spacing of the reply are fixed here as well.
  EXPECT_EQ(run.lines(), std::vector<std::string>{R"({"id":1,"status":"ok"})"});
  EXPECT_EQ(e2e::readWorld(path)["record"],
            Json::array(
                {{{"event", "haptic"}, {"pattern", 1}, {"performanceTime", 1}, {"time", 1767225600}, {"request", 1}}}));
}

// The system says nothing of a pattern it could not play: the answer stands, nothing is recorded.
TEST(DeskLoop, AHapticTheSystemCannotPlayIsStillOk) {
  e2e::TempDir dir;
  // The two inner pairs of braces make an object with one member and the third makes the array
  // around it, since "faults" is a list of rules.
  const std::string path = e2e::writeWorld(dir, {{"faults", {{{"call", "haptics.perform"}}}}});
  auto run =
      e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}}, "{\"id\":1,\"op\":\"haptic\"}\n{\"id\":2,\"op\":\"haptic\"}\n");
  EXPECT_EQ(run.lines(), (std::vector<std::string>{R"({"id":1,"status":"ok"})", R"({"id":2,"status":"ok"})"}));
  const Json record = e2e::readWorld(path)["record"];
  // The first haptic leaves a "fault" entry where its "haptic" entry would be and the second is
  // played, so the rule acted on one call only.
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0]["event"], "fault");
  EXPECT_EQ(record[1]["event"], "haptic");
}

// Each reply is read before the next request is written, so replies held back until the input
// closes would not pass.
TEST(DeskLoop, RepliesComeOneByOneAsRequestsArrive) {
  e2e::Child child(DESK_HELPER, {}, {{"SIM_WORLD", ""}});
  for (int id = 1; id <= 3; ++id) {
    child.writeLine("{\"id\":" + std::to_string(id) + ",\"op\":\"front\"}");
    EXPECT_EQ(*child.readJson(), (Json{{"id", id}, {"status", "ok"}}));
  }
  EXPECT_EQ(child.finish().status, 0);
}

TEST(DeskLoop, AGigabyteLineIsDroppedInBoundedMemory) {
  e2e::Child child(DESK_HELPER, {}, {{"SIM_WORLD", ""}});
  const std::string block(1 << 20, 'a');
  // 1024 blocks of 1 MiB make a single line of 2^30 bytes, while the test itself holds just one
  // block.
  for (int i = 0; i < 1024; ++i) child.write(block);
  // The leading line feed ends the huge line; the request after it must be read as a line of its
  // own.
  child.write("\n{\"id\":1,\"op\":\"front\"}\n");
  EXPECT_EQ(*child.readJson(), (Json{{"id", 1}, {"status", "ok"}}));
  auto exit = child.finish();
  EXPECT_EQ(exit.status, 0);
#if !defined(__SANITIZE_ADDRESS__)
  // The bound is 16 MiB, a 64th of the line, so a helper that stored the line would exceed it.
  // AddressSanitizer builds are left out because its shadow memory and delayed frees raise the
  // resident size.
  EXPECT_LT(exit.maxRssKb, 16 * 1024);
#endif
}

// Exactly three arguments with "--live-window" first choose the live form. There the request on
// standard input stays unanswered, and a malformed number ends the program with status 1. The pid
// must fit a signed and the window number an unsigned 32-bit integer: 2147483648 and 4294967296
// are each one too large. A leading space is refused too, and so are good numbers on system
// version 12.6.0.
TEST(DeskLiveForm, ArgumentsChooseTheFormAndBadNumbersExitOne) {
  const Json modern = {{"osVersion", "14.0.0"}, {"session", unlocked}};
  struct Case {
    std::vector<std::string> args;
    Json world;
    int status;
    std::string out;
  } cases[] = {
      {{"--live-window", "412", "abc"}, modern, 1, ""},
      {{"--live-window", "x", "7"}, modern, 1, ""},
      {{"--live-window", "412", "-1"}, modern, 1, ""},
      {{"--live-window", "412", "4294967296"}, modern, 1, ""},
      {{"--live-window", "2147483648", "7"}, modern, 1, ""},
      {{"--live-window", " 412", "7"}, modern, 1, ""},
      {{"--live-window", "412", "7"}, {{"osVersion", "12.6.0"}}, 1, ""},
      // A fourth argument, or another first argument: the request loop.
      {{"--live-window", "412", "abc", "extra"}, modern, 0, "{\"id\":1,\"status\":\"ok\"}\n"},
      {{"--live", "412", "7"}, modern, 0, "{\"id\":1,\"status\":\"ok\"}\n"},
  };
  // The same "front" request goes to every case; a reply to it proves that the request loop was
  // running.
  for (const auto& c : cases) {
    e2e::TempDir dir;
    auto run =
        e2e::run(DESK_HELPER, c.args, {{"SIM_WORLD", e2e::writeWorld(dir, c.world)}}, "{\"id\":1,\"op\":\"front\"}\n");
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(run.exit.status, c.status) << joined;
    EXPECT_EQ(run.out, c.out) << joined;
    EXPECT_EQ(run.err, "") << joined;
  }
}

TEST(DeskLoop, ClosingInputEndsTheLoopWithStatusZero) {
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", ""}}, "");
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.out, "");
}

}  // namespace
