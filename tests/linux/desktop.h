// A headless Linux desktop for the end-to-end suite: an X server (Xvfb), a session bus, a window
// manager (openbox), a stand-in screen locker and the GTK test application, each started by this
// process and ended by pid. The accessibility bus and its registry start on demand, by D-Bus
// activation; this process adopts them (it is their subreaper) and ends them by pid too.
#pragma once

#include "platform/json.h"
#include "tests/support/child.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace linuxdesk {

// The test application's layout: each widget's rectangle in screen coordinates.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
};

class TestApp {
 public:
  explicit TestApp(const std::map<std::string, std::string>& env);
  // Sends a command ("present", "cover", "uncover", "focus-entry", "focus-password") and waits for
  // its "ok".
  void command(const std::string& word);
  // The widgets' rectangles, by name ("window", "label", "label2", "entry", "password", "button",
  // "cover"); a widget not on screen is missing.
  std::map<std::string, Rect> layout();
  // The whole answer to "layout", with the windows' X ids ("xid", "coverXid") and "noteText".
  Json layoutJson();
  int pid() const { return child_.pid(); }

 private:
  e2e::Child child_;
};

class Desktop {
 public:
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR of this desktop.
  const std::map<std::string, std::string>& env() const { return env_; }

  // Starts one more instance of the test application and waits until its window is on screen
  // and readable through the accessibility bus.
  TestApp& startApp();

  void lock();
  void unlock();
  // Ends the locker, so that nothing answers for the session.
  void stopLocker();

  // Sets a window's 8-bit property to these bytes, as any client of the display may, and waits
  // until the server has it.
  void setProperty(std::uint32_t window, const char* property, const char* type, const std::string& bytes);

  // The pid owning the window _NET_ACTIVE_WINDOW names, or nothing.
  std::optional<int> activePid();
  // Waits (up to a safety limit) until the active window belongs to `pid`; false when it never does.
  bool waitActive(int pid);

 private:
  void stopAll();
  e2e::TempDir runtime_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<e2e::Child> xserver_, bus_, windowManager_, locker_;
  std::vector<std::unique_ptr<TestApp>> apps_;
};

// desk-helper on this desktop, with one request at a time.
class DeskHelper {
 public:
  explicit DeskHelper(const Desktop& desktop);
  Json request(Json request);
  int pid() const { return child_.pid(); }

 private:
  e2e::Child child_;
  std::int64_t nextId_ = 1;
};

}  // namespace linuxdesk
