/*
 * Builds a headless Linux desktop from child processes and drives it for the tests. The Desktop
 * constructor starts an X server, a session bus, a window manager and a screen locker in that
 * order, passing on each one's address through the shared env_ map that later children inherit.
 * TestApp and DeskHelper wrap further children that are spoken to in lines: one is written, then
 * one is read back, so replies stay paired with requests. Short-lived X connections read and set
 * window properties directly. Teardown runs the other way, with the X server last.
 */
#include "tests/linux/desktop.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace linuxdesk {
namespace {

// Safety limits for a broken desktop, not time-outs of the system under test.
constexpr auto startLimit = std::chrono::seconds(20);
constexpr auto pollInterval = std::chrono::milliseconds(20);
constexpr int maxReapRounds = 32;

// Calls ready repeatedly with a short sleep between tries. The limit is checked only between
// calls, so a slow ready can run past it.
template <typename Ready>
bool waitUntil(Ready ready) {
  const auto end = std::chrono::steady_clock::now() + startLimit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(pollInterval);
  }
  return false;
}

// Takes the child's first line as proof that it runs, and hands it back because for some children
// it carries a value, such as a display number or bus address. If none comes, the exception
// includes the child's error output.
std::string expectLine(e2e::Child& child, const char* what) {
  auto line = child.readLine(std::chrono::seconds(startLimit));
  if (!line) throw std::runtime_error(std::string(what) + " did not start: " + child.errors());
  return *line;
}

// The processes whose parent is this one: children it started, and those it adopted.
std::vector<pid_t> children() {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  const pid_t self = ::getpid();
  while (dirent* e = ::readdir(proc)) {
    // Names that aren't numbers, such as "self", give 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    // A process may end between the listing and this read; it is then left out.
    if (!std::getline(stat, line)) continue;
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one. For "42 (a) b) S 7", what remains is " S 7": state S,
    // parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == self) out.push_back(pid);
  }
  ::closedir(proc);
  return out;
}

struct XConnection {
  explicit XConnection(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    if (!xcb_connection_has_error(c)) root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  ~XConnection() { xcb_disconnect(c); }
  xcb_atom_t atom(const char* name) {
    auto* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  // Reads the first 32-bit value of a property, whatever its type, so it serves window ids as well
  // as numbers. A missing property or another format gives an empty result.
  std::optional<std::uint32_t> cardinal(xcb_window_t w, xcb_atom_t property) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    std::optional<std::uint32_t> v;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
      v = *static_cast<std::uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return v;
  }
  xcb_connection_t* c;
  xcb_window_t root = 0;
};

}  // namespace

TestApp::TestApp(const std::map<std::string, std::string>& env) : child_(DESK_TEST_APP, {}, env) {
  if (expectLine(child_, "the test application") != "ready") throw std::runtime_error("the test application failed");
}

// A failed assertion here returns from this function only; the calling test records the failure
// and carries on.
void TestApp::command(const std::string& word) {
  child_.writeLine(word);
  ASSERT_EQ(child_.readLine(), std::optional<std::string>("ok")) << word;
}

Json TestApp::layoutJson() {
  child_.writeLine("layout");
  return child_.readJson().value_or(Json::object());
}

std::map<std::string, Rect> TestApp::layout() {
  Json reply = layoutJson();
  std::map<std::string, Rect> out;
  for (auto& [key, v] : reply.items()) {
    // Drops the numbers, the text and the null rectangles of widgets not on screen, so a key's
    // presence in the map means that the widget is mapped.
    if (!v.is_array() || v.size() != 4) continue;
    out[key] = Rect{v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
  }
  return out;
}

Desktop::Desktop() {
  // Processes the bus starts on demand are adopted by this one when their launcher lets them go.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // A constructor that throws never gets its destructor run, so the children already started are
  // stopped here.
  try {
    xserver_ = std::make_unique<e2e::Child>(
        XVFB, std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
        std::map<std::string, std::string>{});
    // With "-displayfd 1" Xvfb picks a free display and prints its number once it accepts clients:
    // "5" becomes ":5".
    env_["DISPLAY"] = ":" + expectLine(*xserver_, "Xvfb");
    // The accessibility bus's socket goes into this desktop's own runtime folder.
    env_["XDG_RUNTIME_DIR"] = runtime_.path();
    bus_ = std::make_unique<e2e::Child>(DBUS_DAEMON,
                                        std::vector<std::string>{"--session", "--nofork", "--print-address=1"}, env_);
    env_["DBUS_SESSION_BUS_ADDRESS"] = expectLine(*bus_, "the session bus");
    windowManager_ = std::make_unique<e2e::Child>(OPENBOX, std::vector<std::string>{"--sm-disable"}, env_);
    XConnection x(env_["DISPLAY"]);
    const xcb_atom_t check = x.atom("_NET_SUPPORTING_WM_CHECK");
    // The window manager prints nothing to wait for; this root window property is the sign that it
    // has taken over.
    if (!waitUntil([&] { return x.cardinal(x.root, check).has_value(); }))
      throw std::runtime_error("the window manager did not start");
    locker_ = std::make_unique<e2e::Child>(FAKE_LOCKER, std::vector<std::string>{}, env_);
    if (expectLine(*locker_, "the locker") != "ready") throw std::runtime_error("the locker failed");
  } catch (...) {
    stopAll();
    throw;
  }
}

Desktop::~Desktop() { stopAll(); }

// Ends every child of this process except the X server, including any that this desktop didn't
// start. Other helpers must therefore be gone first, as in a fixture that declares them after its
// Desktop.
void Desktop::stopAll() {
  apps_.clear();
  locker_.reset();
  windowManager_.reset();
  bus_.reset();
  // What the buses started on demand (the accessibility bus, its daemon, the registry) was
  // adopted: end it by pid, round after round, as each one's own children come over.
  for (int round = 0; round < maxReapRounds; ++round) {
    std::vector<pid_t> adopted;
    for (pid_t pid : children()) {
      if (xserver_ && pid == xserver_->pid()) continue;
      adopted.push_back(pid);
    }
    if (adopted.empty()) break;
    for (pid_t pid : adopted) ::kill(pid, SIGKILL);
    // Reaping is needed for the loop to end: a killed but unreaped child would still be listed
    // under /proc with this process as its parent.
    for (pid_t pid : adopted) ::waitpid(pid, nullptr, 0);
  }
  xserver_.reset();
}

TestApp& Desktop::startApp() {
  // Each application is held by pointer, so the returned reference stays valid when more are
  // added, until stopAll clears them.
  apps_.push_back(std::make_unique<TestApp>(env_));
  TestApp& app = *apps_.back();
  DeskHelper helper(*this);
  // On screen where it says, placed by the window manager, and readable through the bus.
  const bool ready = waitUntil([&] {
    auto layout = app.layout();
    if (!layout.count("label")) return false;
    Json r = helper.request({{"op", "hit"}, {"x", layout["label"].midX()}, {"y", layout["label"].midY()}});
    return r.value("status", "") == "ok" && r["window"].value("pid", 0) == app.pid() && !r["chain"].empty() &&
           r["chain"][0].value("value", "") == "Quarterly report ready";
  });
  if (!ready) throw std::runtime_error("the test application never showed on the accessibility bus");
  return app;
}

void Desktop::lock() {
  locker_->writeLine("lock");
  ASSERT_EQ(locker_->readLine(), std::optional<std::string>("ok"));
}

void Desktop::unlock() {
  locker_->writeLine("unlock");
  ASSERT_EQ(locker_->readLine(), std::optional<std::string>("ok"));
}

// Leaves locker_ null, so lock and unlock must not be called afterwards.
void Desktop::stopLocker() { locker_.reset(); }

void Desktop::setProperty(std::uint32_t window, const char* property, const char* type, const std::string& bytes) {
  XConnection x(env_["DISPLAY"]);
  // Format 8 sends the bytes unchanged, without a terminator, so ill-formed text reaches the
  // server as given.
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, x.atom(property), x.atom(type), 8,
                      static_cast<std::uint32_t>(bytes.size()), bytes.data());
  // A round trip: the server has handled the change before it answers.
  std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
}

std::optional<int> Desktop::activePid() {
  XConnection x(env_["DISPLAY"]);
  auto window = x.cardinal(x.root, x.atom("_NET_ACTIVE_WINDOW"));
  // A value of 0 means that no window is active.
  if (!window || *window == 0) return std::nullopt;
  auto pid = x.cardinal(*window, x.atom("_NET_WM_PID"));
  if (!pid) return std::nullopt;
  return static_cast<int>(*pid);
}

bool Desktop::waitActive(int pid) {
  // An empty result never equals a pid, so having no active window just means another try.
  return waitUntil([&] { return activePid() == pid; });
}

DeskHelper::DeskHelper(const Desktop& desktop) : child_(DESK_HELPER, {}, desktop.env()) {}

// Numbers each request and expects the same id back, which exposes a reply left over from an
// earlier one. If no reply comes, the result is an empty object, so a caller's check of "status"
// fails instead of throwing.
Json DeskHelper::request(Json request) {
  const std::int64_t id = nextId_++;
  request["id"] = id;
  child_.writeLine(request.dump());
  auto reply = child_.readJson();
  if (!reply) return Json::object();
  EXPECT_EQ(reply->value("id", std::int64_t{-1}), id);
  return *reply;
}

}  // namespace linuxdesk
