// The workspace on a Linux desktop: an application is a process with top-level X windows; the
// active window tells the frontmost one. See docs/linux.md.
#include "platform/workspace.h"

#include "platform/linux/apps.h"
#include "platform/linux/decode/proc_files.h"
#include "platform/linux/x11.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

namespace apps {
namespace {

// Longest /proc file read: a stat line is a few hundred bytes, a command name 16.
constexpr std::size_t maxProcFileBytes = 4096;

// The start of a file of the process, read with one system call (these files are made whole
// when read); nothing when the process or the file is gone.
std::optional<std::string> procFile(std::int32_t pid, const char* leaf) {
  char path[64];
  (void)std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), leaf);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[maxProcFileBytes];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string> commandName(std::int32_t pid) {
  auto comm = procFile(pid, "comm");
  if (!comm) return std::nullopt;
  std::string name = procfiles::commandName(*comm);
  if (name.empty()) return std::nullopt;
  return name;
}

// A process whose start time has been read, with a descriptor of the process itself (a pidfd),
// which tells when it ends: while it has not, the pid is still that process's and its start time
// is the one read, with no other read of /proc.
struct Watched {
  std::int32_t pid;
  std::uint64_t start;
  int fd;
  std::optional<std::string> executable;  // once read
};
// Bounded like the notes of identities; the oldest watch goes first.
constexpr std::size_t maxWatched = 256;
std::vector<Watched> watched;

// True once the process has ended (a zombie has ended too).
bool ended(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;
}

int openProcess(std::int32_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)); }

void unwatch(std::vector<Watched>::iterator it) {
  ::close(it->fd);
  watched.erase(it);
}

// The running process's watch; none when it has ended or cannot be watched.
Watched* watch(std::int32_t pid) {
  if (pid <= 0) return nullptr;
  auto it = std::find_if(watched.begin(), watched.end(), [pid](const Watched& w) { return w.pid == pid; });
  if (it != watched.end()) {
    if (!ended(it->fd)) return &*it;
    unwatch(it);
  }
  // The descriptor first: if the process has not ended once its stat is read, what was read was
  // that process's, not a later one's with the same pid.
  const int fd = openProcess(pid);
  if (fd < 0) return nullptr;
  auto stat = procFile(pid, "stat");
  auto start = stat ? procfiles::startTime(*stat) : std::nullopt;
  if (!start || ended(fd)) {
    ::close(fd);
    return nullptr;
  }
  if (watched.size() >= maxWatched) unwatch(watched.begin());
  watched.push_back({pid, *start, fd, std::nullopt});
  return &watched.back();
}

}  // namespace

std::optional<std::uint64_t> startTime(std::int32_t pid) {
  if (Watched* w = watch(pid)) return w->start;
  // A process that cannot be watched (no pidfd) is read each time.
  if (pid <= 0) return std::nullopt;
  auto stat = procFile(pid, "stat");
  if (!stat) return std::nullopt;
  return procfiles::startTime(*stat);
}

std::optional<std::string> executable(std::int32_t pid, std::uint64_t start) {
  if (const Watched* w = watch(pid)) {
    if (w->start != start) return std::nullopt;
    if (w->executable) return w->executable;
  }
  char path[64];
  (void)std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path, target, sizeof target);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
  std::string decoded = procfiles::path(std::string_view(target, static_cast<std::size_t>(n)));
  // Asked again after the link: the process may have ended, and another taken its pid, meanwhile.
  Watched* after = watch(pid);
  if (after ? after->start != start : startTime(pid) != std::optional<std::uint64_t>(start)) return std::nullopt;
  if (after) after->executable = decoded;
  return decoded;
}

namespace {

struct Known {
  std::int32_t pid;
  std::uint64_t start;
  Identity identity;
};
// Bounded: a desktop runs a few dozen applications; the oldest notes go first.
constexpr std::size_t maxKnown = 256;
std::vector<Known> known;

Identity fromWindows(std::int32_t pid, const std::vector<xserver::Client>& clients) {
  Identity id;
  for (const xserver::Client& c : clients) {
    if (c.pid != pid) continue;
    if (!id.identifier && c.gtkApplicationId && !c.gtkApplicationId->empty()) id.identifier = c.gtkApplicationId;
    if (!id.name && !c.className.empty()) id.name = c.className;
  }
  if (!id.identifier) id.identifier = id.name;
  return id;
}

const Known* find(std::int32_t pid, std::uint64_t start) {
  for (const Known& k : known) {
    if (k.pid == pid && k.start == start) return &k;
  }
  return nullptr;
}

}  // namespace

void learn(const std::vector<xserver::Client>& clients) {
  // Kept from call to call, as the window walk's lists are.
  static std::vector<std::int32_t> seen;
  seen.clear();
  for (const xserver::Client& c : clients) {
    if (!c.pid || std::find(seen.begin(), seen.end(), *c.pid) != seen.end()) continue;
    seen.push_back(*c.pid);
    auto start = startTime(*c.pid);
    if (!start || find(*c.pid, *start)) continue;
    Identity id = fromWindows(*c.pid, clients);
    if (!id.name) id.name = commandName(*c.pid);
    std::erase_if(known, [&](const Known& k) { return k.pid == *c.pid; });
    if (known.size() >= maxKnown) known.erase(known.begin());
    known.push_back({*c.pid, *start, std::move(id)});
  }
}

Identity identity(std::int32_t pid, std::uint64_t start) {
  if (const Known* k = find(pid, start)) return k->identity;
  if (auto clients = xserver::clients()) {
    learn(*clients);
    if (const Known* k = find(pid, start)) return k->identity;
  }
  // A process without windows is named by its command.
  Identity id;
  id.name = commandName(pid);
  return id;
}

const Identity* learnt(std::int32_t pid) {
  for (auto k = known.rbegin(); k != known.rend(); ++k) {
    if (k->pid == pid) return &k->identity;
  }
  return nullptr;
}

}  // namespace apps

namespace workspace {

// A running application: its process, and the process's start time, which tells it from a later
// process that reuses the pid.
struct AppRef {
  std::int32_t pid = 0;
  std::uint64_t start = 0;
};

namespace {

std::optional<App> live(std::int32_t pid) {
  auto start = apps::startTime(pid);
  if (!start) return std::nullopt;
  return App(std::make_shared<AppRef>(AppRef{pid, *start}));
}

std::vector<xserver::Client> clientsNow() {
  const std::vector<xserver::Client>* clients = xserver::clients();
  return clients ? *clients : std::vector<xserver::Client>{};
}

// The application's top-level window to bring forward: its front-most managed one.
std::optional<xserver::Client> frontWindow(const App& app) {
  for (const xserver::Client& c : clientsNow()) {
    if (c.pid == app.ref().pid && c.managed) return c;
  }
  return std::nullopt;
}

}  // namespace

std::vector<App> runningApplications() {
  std::vector<App> out;
  for (const xserver::Client& c : clientsNow()) {
    if (!c.pid || !c.managed) continue;
    if (std::any_of(out.begin(), out.end(), [&](const App& a) { return a.ref().pid == *c.pid; })) continue;
    if (auto app = live(*c.pid)) out.push_back(*app);
  }
  return out;
}

std::optional<App> frontmostApplication() {
  auto active = xserver::activeWindow();
  if (!active) return std::nullopt;
  for (const xserver::Client& c : clientsNow()) {
    if ((c.window == *active || c.frame == *active) && c.pid) return live(*c.pid);
  }
  return std::nullopt;
}

std::optional<App> applicationWithPid(std::int32_t pid) { return live(pid); }

bool operator==(const App& a, const App& b) { return a.ref().pid == b.ref().pid && a.ref().start == b.ref().start; }

std::int32_t processIdentifier(const App& app) { return app.ref().pid; }

bool isTerminated(const App& app) {
  return apps::startTime(app.ref().pid) != std::optional<std::uint64_t>(app.ref().start);
}

bool isActive(const App& app) {
  if (isTerminated(app)) return false;
  auto front = frontmostApplication();
  return front && *front == app;
}

int activationPolicy(const App& app) {
  if (isTerminated(app)) return policyProhibited;
  const xserver::Atoms& a = xserver::atoms();
  bool anyWindow = false;
  for (const xserver::Client& c : clientsNow()) {
    if (c.pid != app.ref().pid || !c.managed) continue;
    anyWindow = true;
    // An application with an ordinary window that shows in the task bar is one users switch to.
    const bool ordinary = c.types.empty() || c.has(a.typeNormal, c.types) || c.has(a.typeDialog, c.types);
    if (ordinary && !c.has(a.stateSkipTaskbar, c.states)) return policyRegular;
  }
  return anyWindow ? policyAccessory : policyProhibited;
}

std::optional<std::string> bundleIdentifier(const App& app) {
  if (isTerminated(app)) return std::nullopt;
  return apps::identity(app.ref().pid, app.ref().start).identifier;
}

std::optional<std::string> localizedName(const App& app) {
  if (isTerminated(app)) return std::nullopt;
  return apps::identity(app.ref().pid, app.ref().start).name;
}

// Linux applications have no bundle: the executable stands for it.
std::optional<std::string> bundlePath(const App& app) { return executablePath(app); }

std::optional<std::string> executablePath(const App& app) { return apps::executable(app.ref().pid, app.ref().start); }

bool activate(const App& app, unsigned) {
  if (isTerminated(app)) return false;
  auto window = frontWindow(app);
  xcb_connection_t* c = xserver::connection();
  if (!window || !c) return false;
  if (xserver::hasWindowManager()) {
    // The window manager decides; a request from a pager (source 2) is one it honours.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window->window;
    event.type = xserver::atoms().netActiveWindow;
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, xserver::root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  } else {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window->frame, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window->window, XCB_CURRENT_TIME);
  }
  xcb_flush(c);
  return xcb_connection_has_error(c) == 0;
}

std::vector<App> runningApplicationsWithBundleIdentifier(std::string_view bundleId) {
  std::vector<App> out;
  for (const App& app : runningApplications()) {
    auto id = bundleIdentifier(app);
    if (id && *id == bundleId) out.push_back(app);
  }
  return out;
}

// Nothing registers applications by identifier here.
std::optional<std::string> urlForApplicationWithBundleIdentifier(std::string_view) { return std::nullopt; }

namespace {

constexpr const char* cannotOpen = "The application cannot be opened.";

// The running application whose executable (its bundle here) is at the path.
std::optional<App> runningAt(const std::string& path) {
  for (const App& app : runningApplications()) {
    if (executablePath(app) == path) return app;
  }
  return std::nullopt;
}

}  // namespace

// Opening a running application brings it forward; nothing else can be opened here. The
// completion runs before the call returns; like the system's, it only hands its result on.
void openApplication(const std::string& appPath, const OpenConfiguration& configuration, OpenCompletion completion) {
  auto app = runningAt(appPath);
  if (!app || (configuration.activates && !activate(*app, 0))) {
    completion(std::nullopt, std::string(cannotOpen));
    return;
  }
  completion(*app, std::nullopt);
}

// No application here takes addresses handed to it.
void openUrls(const std::vector<std::string>&, const std::string&, const OpenConfiguration&,
              OpenCompletion completion) {
  completion(std::nullopt, std::string(cannotOpen));
}

}  // namespace workspace
