#include "platform/workspace.h"
#include "platform/sim/world.h"

namespace workspace {

// The simulated application behind a handle: its process and which launch of it the world lists.
struct AppRef {
  std::int32_t pid = 0;
  std::uint64_t instance = 0;  // distinguishes a relaunched application from its predecessor
};

namespace {

std::uint64_t instanceOf(const Json& a) {
  const Json* inst = sim::member(a, "instance");
  return inst && inst->is_number_integer() && inst->get<std::int64_t>() >= 0 ? inst->get<std::uint64_t>() : 0;
}

// The world's entry for the handle, or nothing once it is gone from the world.
const Json* entry(const App& app) {
  const Json* apps = sim::member(sim::world(), "applications");
  if (!apps || !apps->is_array()) return nullptr;
  for (const Json& a : *apps) {
    const Json* pid = sim::member(a, "pid");
    if (!pid || !pid->is_number_integer() || pid->get<std::int64_t>() != app.ref().pid) continue;
    if (instanceOf(a) == app.ref().instance) return &a;
  }
  return nullptr;
}

App handle(const Json& a) {
  auto ref = std::make_shared<AppRef>();
  ref->pid = sim::member(a, "pid")->get<std::int32_t>();
  ref->instance = instanceOf(a);
  return App(std::move(ref));
}

bool valid(const Json& a) {
  const Json* pid = sim::member(a, "pid");
  return pid && pid->is_number_integer() && pid->get<std::int64_t>() > 0 &&
         pid->get<std::int64_t>() <= 2147483647;
}

bool flag(const Json* a, const char* key, bool otherwise) {
  const Json* v = a ? sim::member(*a, key) : nullptr;
  return v && v->is_boolean() ? v->get<bool>() : otherwise;
}

std::optional<std::string> text(const App& app, const char* key) {
  auto guard = sim::lock();
  const Json* a = entry(app);
  const Json* v = a ? sim::member(*a, key) : nullptr;
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace

std::vector<App> runningApplications() {
  auto guard = sim::lock();
  sim::count("workspace.runningApplications");
  std::vector<App> out;
  const Json* apps = sim::member(sim::world(), "applications");
  if (!apps || !apps->is_array()) return out;
  for (const Json& a : *apps) {
    if (valid(a) && flag(&a, "listed", true)) out.push_back(handle(a));
  }
  return out;
}

std::optional<App> frontmostApplication() {
  auto guard = sim::lock();
  const Json* front = sim::member(sim::world(), "frontmost");
  if (!front || !front->is_number_integer()) return std::nullopt;
  return applicationWithPid(front->get<std::int32_t>());
}

std::optional<App> applicationWithPid(std::int32_t pid) {
  auto guard = sim::lock();
  sim::count("workspace.applicationWithPid");
  const Json* apps = sim::member(sim::world(), "applications");
  if (!apps || !apps->is_array()) return std::nullopt;
  std::optional<App> found;
  for (const Json& a : *apps) {
    // The newest instance of a pid wins, as a relaunched application replaces its predecessor.
    if (valid(a) && sim::member(a, "pid")->get<std::int64_t>() == pid) found = handle(a);
  }
  return found;
}

bool operator==(const App& a, const App& b) {
  return a.ref().pid == b.ref().pid && a.ref().instance == b.ref().instance;
}

std::int32_t processIdentifier(const App& app) { return app.ref().pid; }

bool isTerminated(const App& app) {
  auto guard = sim::lock();
  const Json* a = entry(app);
  return a == nullptr || flag(a, "terminated", false);
}

bool isActive(const App& app) {
  auto guard = sim::lock();
  const Json* a = entry(app);
  if (a == nullptr || flag(a, "terminated", false)) return false;
  // Unless the world says otherwise, the frontmost application is the active one.
  const Json* front = sim::member(sim::world(), "frontmost");
  const bool frontmost = front && front->is_number_integer() && front->get<std::int64_t>() == app.ref().pid;
  return flag(a, "active", frontmost);
}

int activationPolicy(const App& app) {
  auto guard = sim::lock();
  const Json* a = entry(app);
  const Json* v = a ? sim::member(*a, "policy") : nullptr;
  if (!v || !v->is_number_integer()) return policyProhibited;
  return v->get<int>();
}

std::optional<std::string> bundleIdentifier(const App& app) { return text(app, "bundleId"); }
std::optional<std::string> localizedName(const App& app) { return text(app, "name"); }
std::optional<std::string> bundlePath(const App& app) { return text(app, "bundlePath"); }
std::optional<std::string> executablePath(const App& app) { return text(app, "executablePath"); }

bool activate(const App& app, unsigned options) {
  auto guard = sim::lock();
  sim::count("workspace.activate");
  const Json* a = entry(app);
  if (a == nullptr || flag(a, "terminated", false)) return false;
  sim::world()["frontmost"] = app.ref().pid;
  sim::record({{"event", "activate"}, {"pid", app.ref().pid}, {"options", options}});
  return true;
}

}  // namespace workspace
