// desk-helper on a real (headless) Linux desktop: the GTK test application read through AT-SPI and
// X11, through the real executable and real pipes.
#include "tests/linux/desktop.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <csignal>

namespace linuxdesk {
namespace {

// The name GTK gives the windows' class, from the program's name.
constexpr const char* appName = "Desk_test_app";
// The messaging time-out desk-helper sets on the applications it reads.
constexpr double messagingTimeout = 0.25;
// What one request may add to its time-out: the requests before and after the one that waits.
constexpr double requestOverhead = 0.2;

class LinuxDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    app = &desktop.startApp();
    layout = app->layout();
  }
  Json hitAt(const Rect& r) { return helper.request({{"op", "hit"}, {"x", r.midX()}, {"y", r.midY()}}); }
  Json windowsIn(const Rect& r) {
    return helper.request({{"op", "windows"}, {"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
  }

  Desktop desktop;
  TestApp* app = nullptr;
  std::map<std::string, Rect> layout;
  DeskHelper helper{desktop};
};

TEST_F(LinuxDesktop, HitDescribesEachKindOfElement) {
  struct Case {
    const char* widget;
    Json first;  // the element at the point, as described
  };
  const Case cases[] = {
      {"label", {{"role", "AXStaticText"}, {"value", "Quarterly report ready"}}},
      {"label2", {{"role", "AXStaticText"}, {"value", "Meeting moved to Thursday"}}},
      {"entry",
       {{"role", "AXTextField"}, {"name", "Name field"}, {"value", "hello entry"}, {"description", "Your full name"}}},
      {"button", {{"role", "AXButton"}, {"name", "Send"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    const Rect& r = layout.at(c.widget);
    Json reply = hitAt(r);
    ASSERT_EQ(reply["status"], "ok") << reply.dump();
    Json first = reply["chain"][0];
    Json frame = first["frame"];
    first.erase("frame");
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(frame, (Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}));
    // Up to, not including, the window: the box that holds the widgets.
    ASSERT_EQ(reply["chain"].size(), 2u);
    EXPECT_EQ(reply["chain"][1]["role"], "AXGroup");
    const Json& window = reply["window"];
    EXPECT_EQ(window["pid"], app->pid());
    EXPECT_EQ(window["appId"], "org.helpers.DeskTestApp");
    EXPECT_EQ(window["app"], appName);
    EXPECT_EQ(window["title"], "Desk Test Window");
    EXPECT_EQ(window["path"], DESK_TEST_APP);
  }
}

TEST_F(LinuxDesktop, HitOverThePasswordEntryGivesOnlyTheProtectedMarker) {
  Json reply = hitAt(layout.at("password"));
  EXPECT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["chain"], Json::parse(R"([{"protected":true}])"));
  EXPECT_EQ(reply["window"]["title"], "Desk Test Window");
}

TEST_F(LinuxDesktop, HitOverTheTitleBarIsTheWindowItself) {
  Json windows = windowsIn(layout.at("window"));
  ASSERT_EQ(windows["windows"].size(), 1u);
  const Json& frame = windows["windows"][0]["frame"];
  const Rect client = layout.at("window");
  // Between the frame's top edge and the client area: the window manager's title bar.
  Json reply = hitAt(Rect{client.x + 100, frame["y"].get<double>(), 1, client.y - frame["y"].get<double>()});
  EXPECT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["chain"], Json::array());
  EXPECT_EQ(reply["window"]["frame"], frame);
}

TEST_F(LinuxDesktop, WindowsFlagsTheApplicationWhereItShowsThePasswordEntry) {
  struct Case {
    const char* widget;
    bool shows;
  };
  for (const Case& c : {Case{"label", false}, Case{"button", false}, Case{"password", true}, Case{"window", true}}) {
    SCOPED_TRACE(c.widget);
    const Rect& r = layout.at(c.widget);
    Json reply = windowsIn(Rect{r.x + 2, r.y + 2, r.width - 4, r.height - 4});
    ASSERT_EQ(reply["status"], "ok");
    ASSERT_EQ(reply["windows"].size(), 1u) << reply.dump();
    const Json& item = reply["windows"][0];
    EXPECT_EQ(item["protected"], c.shows);
    EXPECT_EQ(item["pid"], app->pid());
    EXPECT_EQ(item["appId"], "org.helpers.DeskTestApp");
    EXPECT_EQ(item["app"], appName);
    EXPECT_EQ(item["title"], "Desk Test Window");
  }
}

// Any client may give a window any bytes as its title; replies hold only well-formed UTF-8. (The
// window summary of "hit" has the accessibility bus's title, which is checked UTF-8.)
TEST_F(LinuxDesktop, AnIllFormedTitleIsRepliedWithReplacementCharacters) {
  struct Case {
    const char* bytes;
    const char* title;
  };
  const auto xid = app->layoutJson()["xid"].get<std::uint32_t>();
  for (const Case& c : {Case{"Report \xff draft", "Report \uFFFD draft"}, Case{"Caf\xc3", "Caf\uFFFD"},
                        Case{"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"}}) {
    SCOPED_TRACE(c.title);
    desktop.setProperty(xid, "_NET_WM_NAME", "UTF8_STRING", c.bytes);
    Json list = windowsIn(layout.at("label"));
    ASSERT_EQ(list["status"], "ok");
    ASSERT_EQ(list["windows"].size(), 1u) << list.dump();
    EXPECT_EQ(list["windows"][0]["title"], c.title);
  }
}

TEST_F(LinuxDesktop, TheCoveringWindowIsWhatTheHitAndTheWindowListSee) {
  app->command("cover");
  Rect coverLabel;
  ASSERT_TRUE([&] {
    for (int i = 0; i < 500; ++i) {
      auto l = app->layout();
      Json r = l.count("coverLabel") ? hitAt(l["coverLabel"]) : Json::object();
      // Shown, placed and laid out: the label is where the application says it is.
      if (r.value("status", "") == "ok" && r["chain"].is_array() && !r["chain"].empty() &&
          r["chain"][0].value("value", "") == "Covering label") {
        coverLabel = l["coverLabel"];
        return true;
      }
    }
    return false;
  }());
  EXPECT_EQ(hitAt(coverLabel)["window"]["title"], "Cover Window");
  Json list = windowsIn(layout.at("window"));
  ASSERT_EQ(list["windows"].size(), 2u);
  EXPECT_EQ(list["windows"][0]["title"], "Cover Window");
  EXPECT_EQ(list["windows"][0]["protected"], true);  // the same application shows the password entry
  EXPECT_EQ(list["windows"][1]["title"], "Desk Test Window");

  app->command("uncover");
  ASSERT_TRUE([&] {
    for (int i = 0; i < 500; ++i) {
      if (hitAt(layout.at("label"))["window"]["title"] == "Desk Test Window") return true;
    }
    return false;
  }());
}

TEST_F(LinuxDesktop, ApplicationNamesOnlyProcessesWithWindows) {
  Json reply = helper.request({{"op", "application"}, {"pid", app->pid()}});
  EXPECT_EQ(reply, (Json{{"id", reply["id"]},
                         {"status", "ok"},
                         {"pid", app->pid()},
                         {"appId", "org.helpers.DeskTestApp"},
                         {"app", appName}}));
  for (int pid : {static_cast<int>(::getpid()), 0, -1}) {
    EXPECT_EQ(helper.request({{"op", "application"}, {"pid", pid}})["status"], "none") << pid;
  }
}

TEST_F(LinuxDesktop, RestoreBringsBackTheApplicationThatWasFrontmost) {
  TestApp& other = desktop.startApp();
  app->command("present");
  ASSERT_TRUE(desktop.waitActive(app->pid()));
  EXPECT_EQ(helper.request({{"op", "front"}})["status"], "ok");
  other.command("present");
  ASSERT_TRUE(desktop.waitActive(other.pid()));
  EXPECT_EQ(helper.request({{"op", "restore"}})["status"], "ok");
  EXPECT_TRUE(desktop.waitActive(app->pid()));
  // Restoring twice does nothing the second time.
  other.command("present");
  ASSERT_TRUE(desktop.waitActive(other.pid()));
  EXPECT_EQ(helper.request({{"op", "restore"}})["status"], "ok");
  EXPECT_EQ(helper.request({{"op", "front"}})["status"], "ok");
  EXPECT_EQ(desktop.activePid(), other.pid());
}

TEST_F(LinuxDesktop, SwitchAppBringsTheRunningApplicationForwardByName) {
  TestApp& other = desktop.startApp();
  other.command("present");
  ASSERT_TRUE(desktop.waitActive(other.pid()));
  // Two of one name are ambiguous; with one left it is brought forward, by any letter case.
  EXPECT_EQ(helper.request({{"op", "switchApp"}, {"name", appName}})["status"], "none");
  other.command("quit");
  Json reply;
  for (int i = 0; i < 500 && reply["status"] != "ok"; ++i)
    reply = helper.request({{"op", "switchApp"}, {"name", "desk_TEST_app"}});
  EXPECT_EQ(reply, (Json{{"id", reply["id"]},
                         {"status", "ok"},
                         {"pid", app->pid()},
                         {"appId", "org.helpers.DeskTestApp"},
                         {"app", appName}}));
  EXPECT_TRUE(desktop.waitActive(app->pid()));
  // Nothing is installed, registered by identifier or handed an address on this desktop.
  EXPECT_EQ(helper.request({{"op", "switchApp"}, {"name", "Raycast Notes"}})["status"], "none");
  EXPECT_EQ(helper.request({{"op", "openMaps"}})["status"], "none");
}

// Waits (up to a safety limit) until the request's reply satisfies `done`; the last reply.
template <typename Done>
Json until(DeskHelper& helper, const Json& request, Done done) {
  Json reply;
  for (int i = 0; i < 500; ++i) {
    reply = helper.request(request);
    if (done(reply)) break;
  }
  return reply;
}

TEST_F(LinuxDesktop, FocusedAppTellsWhetherTheFocusIsInThePasswordEntry) {
  app->command("present");
  ASSERT_TRUE(desktop.waitActive(app->pid()));
  struct Case {
    const char* focus;
    bool isProtected;
  };
  for (const Case& c : {Case{"focus-entry", false}, Case{"focus-password", true}, Case{"focus-entry", false}}) {
    SCOPED_TRACE(c.focus);
    app->command(c.focus);
    const Json expected = Json::array({{{"protected", c.isProtected}}});
    Json reply = until(helper, {{"op", "focusedApp"}}, [&](const Json& r) { return r["chain"] == expected; });
    EXPECT_EQ(reply["status"], "ok");
    EXPECT_EQ(reply["chain"], expected);
    EXPECT_EQ(reply["window"]["pid"], app->pid());
    EXPECT_EQ(reply["window"]["appId"], "org.helpers.DeskTestApp");
    EXPECT_EQ(reply["window"]["app"], appName);
    EXPECT_EQ(reply["window"]["title"], "Desk Test Window");
  }
}

TEST_F(LinuxDesktop, HighlightFindsTheLabelledElementInTheWindow) {
  const std::string window = std::to_string(app->layoutJson()["xid"].get<std::uint64_t>());
  const Rect& button = layout.at("button");
  Json reply = helper.request({{"op", "highlight"}, {"pid", app->pid()}, {"label", "Send"}, {"window", window}});
  EXPECT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["frame"],
            (Json{{"x", button.x}, {"y", button.y}, {"width", button.width}, {"height", button.height}}));
  EXPECT_EQ(
      helper.request({{"op", "highlight"}, {"pid", app->pid()}, {"label", "Nowhere"}, {"window", window}})["status"],
      "none");
}

// The stream captures the window as it shows and recognises its text: the frame line holds the
// picture, the window's text read through the accessibility bus, and what recognition read. A
// window that shows a password entry is never streamed.
TEST_F(LinuxDesktop, TheLiveWindowStreamRecognisesTheWindowsLabel) {
  app->command("cover");
  Json shown = Json::object();
  for (int i = 0; i < 500 && !shown["coverLabel"].is_array(); ++i) shown = app->layoutJson();
  ASSERT_TRUE(shown["coverLabel"].is_array());
  const Rect coverLabel{shown["coverLabel"][0], shown["coverLabel"][1], shown["coverLabel"][2], shown["coverLabel"][3]};
  until(helper, {{"op", "hit"}, {"x", coverLabel.midX()}, {"y", coverLabel.midY()}}, [](const Json& r) {
    // Until the covering window shows, the hit may find no window.
    return r.value("window", Json::object()).value("title", "") == "Cover Window";
  });
  const auto pid = std::to_string(app->pid());
  e2e::Child live(DESK_HELPER, {"--live-window", pid, std::to_string(shown["coverXid"].get<std::uint32_t>())},
                  desktop.env());
  // The first frames may come before the window has drawn its label: a few are read.
  constexpr int maxFrames = 6;
  std::optional<Json> frame;
  for (int i = 0; i < maxFrames; ++i) {
    frame = live.readJson();
    ASSERT_TRUE(frame) << live.errors();
    if (frame->value("recognized", "").find("Covering label") != std::string::npos) break;
  }
  EXPECT_FALSE(frame->value("jpeg", "").empty());
  EXPECT_NE(frame->value("text", "").find("Covering label"), std::string::npos) << frame->value("text", "");
  EXPECT_NE(frame->value("recognized", "").find("Covering label"), std::string::npos) << frame->value("recognized", "");

  e2e::Child guarded(DESK_HELPER, {"--live-window", pid, std::to_string(shown["xid"].get<std::uint32_t>())},
                     desktop.env());
  EXPECT_EQ(guarded.readLine(), std::nullopt);
}

TEST_F(LinuxDesktop, FillWritesOnlyAnEmptyFieldInAWindowWithoutAPasswordEntry) {
  app->command("cover");
  Json shown = Json::object();
  for (int i = 0; i < 500 && !shown["note"].is_array(); ++i) shown = app->layoutJson();
  ASSERT_TRUE(shown["note"].is_array());
  const Rect note{shown["note"][0], shown["note"][1], shown["note"][2], shown["note"][3]};
  // The covering window must be what the user sees at the field before it can be filled.
  until(helper, {{"op", "hit"}, {"x", note.midX()}, {"y", note.midY()}},
        [](const Json& r) { return r.value("window", Json::object()).value("title", "") == "Cover Window"; });
  const Json fill = {{"op", "fill"},
                     {"pid", app->pid()},
                     {"window", shown["coverXid"]},
                     {"label", "Note field"},
                     {"value", "filled by the helper"}};
  EXPECT_EQ(helper.request(fill)["status"], "ok");
  EXPECT_EQ(app->layoutJson()["noteText"], "filled by the helper");
  // Once it holds text, it is never overwritten.
  Json again = fill;
  again["value"] = "something else";
  EXPECT_EQ(helper.request(again)["status"], "none");
  EXPECT_EQ(app->layoutJson()["noteText"], "filled by the helper");
  // The main window shows the password entry: nothing in it is filled.
  app->command("uncover");
  const Json main = {
      {"op", "fill"}, {"pid", app->pid()}, {"window", shown["xid"]}, {"label", "Name field"}, {"value", "x"}};
  EXPECT_EQ(helper.request(main)["status"], "none");
}

TEST_F(LinuxDesktop, ALockedOrUnreadableSessionRefusesEverything) {
  desktop.lock();
  EXPECT_EQ(hitAt(layout.at("label"))["status"], "locked");
  EXPECT_EQ(windowsIn(layout.at("window"))["status"], "locked");
  desktop.unlock();
  EXPECT_EQ(hitAt(layout.at("label"))["status"], "ok");
  desktop.stopLocker();
  EXPECT_EQ(hitAt(layout.at("label"))["status"], "locked");
  EXPECT_EQ(windowsIn(layout.at("window"))["status"], "locked");
}

TEST_F(LinuxDesktop, AStoppedApplicationFailsTheReadsWithinTheMessagingTimeout) {
  ::kill(app->pid(), SIGSTOP);
  using Clock = std::chrono::steady_clock;
  auto timed = [&](auto&& request) {
    const auto start = Clock::now();
    Json reply = request();
    return std::pair{reply, std::chrono::duration<double>(Clock::now() - start).count()};
  };
  auto [hit, hitSeconds] = timed([&] { return hitAt(layout.at("label")); });
  // The window is known from the X server; the application's answer never came.
  EXPECT_EQ(hit["status"], "error");
  EXPECT_EQ(hit["window"]["pid"], app->pid());
  EXPECT_GE(hitSeconds, messagingTimeout);
  EXPECT_LT(hitSeconds, messagingTimeout + requestOverhead);
  auto [list, listSeconds] = timed([&] { return windowsIn(layout.at("label")); });
  ASSERT_EQ(list["windows"].size(), 1u);
  // An application that cannot say what it shows counts as showing a protected element.
  EXPECT_EQ(list["windows"][0]["protected"], true);
  EXPECT_GE(listSeconds, messagingTimeout);
  EXPECT_LT(listSeconds, messagingTimeout + requestOverhead);
  ::kill(app->pid(), SIGCONT);
}

}  // namespace
}  // namespace linuxdesk
