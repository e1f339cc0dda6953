/*
 * Answers questions about applications from the world's "applications" and "frontmost" keys, and
 * simulates activating and opening them by editing those keys. A handle carries just a pid and an
 * instance number; questions about its state look the entry up again under the world's lock, so a
 * change to the world shows in the next answer. Opening finds a running application or starts a
 * launch, and hands the completion to the background schedule at a time on the simulated clock.
 * Launches under way are remembered by bundle path, so overlapping opens share one new process.
 * Completions are called after the scheduled task has released its lock.
 */
#include "platform/workspace.h"
#include "platform/sim/installed.h"
#include "platform/sim/world.h"

#include <algorithm>
#include <map>

namespace workspace {

// The simulated application behind a handle: its process and which launch of it the world lists.
struct AppRef {
  std::int32_t pid = 0;
  std::uint64_t instance = 0;  // distinguishes a relaunched application from its predecessor
};

namespace {

// A missing, negative or non-integer instance reads as 0, so a world that never relaunches
// anything can leave the key out.
std::uint64_t instanceOf(const Json& a) {
  const Json* inst = sim::member(a, "instance");
  return inst && inst->is_number_integer() && inst->get<std::int64_t>() >= 0 ? inst->get<std::uint64_t>() : 0;
}

// The world's entry for the handle, or nothing once it is gone from the world.
const Json* entry(const App& app) {
  // The result points into the world's array: use it only under the lock and before anything is
  // added to or removed from that array.
  const Json* apps = sim::member(sim::world(), "applications");
  if (!apps || !apps->is_array()) return nullptr;
  for (const Json& a : *apps) {
    const Json* pid = sim::member(a, "pid");
    // Compared as 64 bits, so an oversized number cannot match by being cut down: 4294967297 would
    // otherwise become pid 1.
    if (!pid || !pid->is_number_integer() || pid->get<std::int64_t>() != app.ref().pid) continue;
    if (instanceOf(a) == app.ref().instance) return &a;
  }
  return nullptr;
}

// The entry must have passed valid(), because the pid is read here without a check for its
// presence or range.
App handle(const Json& a) {
  auto ref = std::make_shared<AppRef>();
  ref->pid = sim::member(a, "pid")->get<std::int32_t>();
  ref->instance = instanceOf(a);
  return App(std::move(ref));
}

// Accepts integer pids from 1 to 2147483647, the positive range of the 32-bit pid in a handle.
bool valid(const Json& a) {
  const Json* pid = sim::member(a, "pid");
  return pid && pid->is_number_integer() && pid->get<std::int64_t>() > 0 && pid->get<std::int64_t>() <= 2147483647;
}

// Only a JSON true or false counts; a null entry, a missing key or a value such as 1 gives the
// fallback.
bool flag(const Json* a, const char* key, bool otherwise) {
  const Json* v = a ? sim::member(*a, key) : nullptr;
  return v && v->is_boolean() ? v->get<bool>() : otherwise;
}

// Shared by the string properties, with `call` naming the fault that can fail each. An entry
// marked terminated still answers as long as the world lists it.
std::optional<std::string> text(const App& app, const char* key, std::string_view call) {
  auto guard = sim::lock();
  if (sim::fault(call, sim::noCode)) return std::nullopt;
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
  if (sim::fault("workspace.runningApplications", sim::noCode)) return out;
  const Json* apps = sim::member(sim::world(), "applications");
  if (!apps || !apps->is_array()) return out;
  for (const Json& a : *apps) {
    if (valid(a) && flag(&a, "listed", true)) out.push_back(handle(a));
  }
  return out;
}

std::optional<App> frontmostApplication() {
  auto guard = sim::lock();
  if (sim::fault("workspace.frontmostApplication", sim::noCode)) return std::nullopt;
  const Json* front = sim::member(sim::world(), "frontmost");
  if (!front || !front->is_number_integer()) return std::nullopt;
  // This takes the world's lock a second time, which works because the mutex is recursive. The
  // inner call's count and its own fault rules therefore apply here too.
  return applicationWithPid(front->get<std::int32_t>());
}

std::optional<App> applicationWithPid(std::int32_t pid) {
  auto guard = sim::lock();
  sim::count("workspace.applicationWithPid");
  if (sim::fault("workspace.applicationWithPid", sim::noCode)) return std::nullopt;
  const Json* apps = sim::member(sim::world(), "applications");
  if (!apps || !apps->is_array()) return std::nullopt;
  std::optional<App> found;
  // There is no early exit: later matches overwrite earlier ones, so the newest instance means the
  // last in the array.
  for (const Json& a : *apps) {
    // The newest instance of a pid wins, as a relaunched application replaces its predecessor.
    if (valid(a) && sim::member(a, "pid")->get<std::int64_t>() == pid) found = handle(a);
  }
  return found;
}

// Handles are equal by identity, not by shared pointer, so two made separately for one entry
// match, while a relaunch under the same pid does not.
bool operator==(const App& a, const App& b) {
  return a.ref().pid == b.ref().pid && a.ref().instance == b.ref().instance;
}

std::int32_t processIdentifier(const App& app) { return app.ref().pid; }

bool isTerminated(const App& app) {
  auto guard = sim::lock();
  const Json* a = entry(app);
  // An entry that has left the world counts as terminated, just like one still listed with the
  // flag set.
  return a == nullptr || flag(a, "terminated", false);
}

bool isActive(const App& app) {
  auto guard = sim::lock();
  const Json* a = entry(app);
  // Checked before the "active" key, so a terminated application is inactive even if its entry
  // says otherwise.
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
  // An application that is gone, or whose entry gives no integer policy, reads as prohibited.
  if (!v || !v->is_number_integer()) return policyProhibited;
  return v->get<int>();
}

std::optional<std::string> bundleIdentifier(const App& app) {
  return text(app, "bundleId", "workspace.bundleIdentifier");
}
std::optional<std::string> localizedName(const App& app) { return text(app, "name", "workspace.localizedName"); }
std::optional<std::string> bundlePath(const App& app) { return text(app, "bundlePath", "workspace.bundlePath"); }
std::optional<std::string> executablePath(const App& app) {
  return text(app, "executablePath", "workspace.executablePath");
}

// Only "frontmost" changes; isActive() follows from it unless the entry sets "active" itself. The
// options have no effect beyond being recorded.
bool activate(const App& app, unsigned options) {
  auto guard = sim::lock();
  sim::count("workspace.activate");
  if (sim::fault("workspace.activate", sim::noCode)) return false;
  const Json* a = entry(app);
  if (a == nullptr || flag(a, "terminated", false) || flag(a, "refusesActivation", false)) return false;
  // Set before recording, because record() copies the value found at "/frontmost" at that moment
  // into the journal.
  sim::world()["frontmost"] = app.ref().pid;
  sim::record({{"event", "activate"}, {"pid", app.ref().pid}, {"options", options}}, {"/frontmost"});
  return true;
}

std::vector<App> runningApplicationsWithBundleIdentifier(std::string_view bundleId) {
  auto guard = sim::lock();
  sim::count("workspace.runningApplicationsWithBundleIdentifier");
  std::vector<App> out;
  if (sim::fault("workspace.runningApplicationsWithBundleIdentifier", sim::noCode)) return out;
  const Json* apps = sim::member(sim::world(), "applications");
  if (!apps || !apps->is_array()) return out;
  for (const Json& a : *apps) {
    const Json* id = sim::member(a, "bundleId");
    // The identifier must match exactly, including case. Several launches of one bundle give one
    // handle each, in the world's order.
    if (valid(a) && flag(&a, "listed", true) && id && id->is_string() && *id == bundleId) out.push_back(handle(a));
  }
  return out;
}

std::optional<std::string> urlForApplicationWithBundleIdentifier(std::string_view bundleId) {
  auto guard = sim::lock();
  sim::count("workspace.urlForApplicationWithBundleIdentifier");
  if (sim::fault("workspace.urlForApplicationWithBundleIdentifier", sim::noCode)) return std::nullopt;
  return sim::installed::pathFor(bundleId);
}

namespace {

// What one open does, from an "open" or "launch" object of the world.
struct Outcome {
  double after = 0;
  bool fails = false;
  // The completion is then not called at all, neither with an application nor with an error.
  bool never = false;
};

// The default delay is the caller's: 0 for an application already running, half a second for a
// launch.
Outcome outcomeOf(const Json* given, double defaultAfter) {
  Outcome o;
  o.after = defaultAfter;
  if (!given || !given->is_object()) return o;
  if (const Json* after = sim::member(*given, "after")) {
    // Negative, huge and NaN delays fail these comparisons and leave the default, so "after": -1
    // on a launch still means 0.5 seconds.
    if (auto seconds = json::number(*after); seconds && *seconds >= 0 && *seconds < 1e9) o.after = *seconds;
  }
  o.fails = flag(given, "fails", false);
  o.never = flag(given, "never", false);
  return o;
}

// A launch under way: a second open of the same bundle before it is up completes with it.
struct Pending {
  // The pid and instance are settled when the launch starts, before the application appears in the
  // world; `at` is the clock time at which it does.
  std::uint64_t generation = 0;
  double at = 0;
  AppRef app;
};
// Keyed by bundle path and guarded by the world's lock, which open() holds and reset() holds while
// running its hooks.
std::map<std::string, Pending>& pending() {
  static auto* p = new std::map<std::string, Pending>;
  // A replaced world ends the launches under way in the last one, none of which is taken up
  // again (each is of its world's generation): they go with that world.
  [[maybe_unused]] static const bool forgotten = (sim::onReset([] { pending().clear(); }), true);
  return *p;
}

constexpr double defaultLaunchSeconds = 0.5;
constexpr std::int32_t firstLaunchedPid = 1000;
constexpr const char* cannotOpen = "The application cannot be opened.";

// The running, not terminated application of the bundle: by its bundle path, else by the
// bundle's identifier. The newest entry wins, as with pids.
const Json* runningOf(const std::string& path, const Json* bundle) {
  const Json* apps = sim::member(sim::world(), "applications");
  if (!apps || !apps->is_array()) return nullptr;
  const Json* bundleId = bundle ? sim::member(*bundle, "bundleId") : nullptr;
  // An identifier that is not a string is ignored, leaving the path as the only way to match.
  if (bundleId && !bundleId->is_string()) bundleId = nullptr;
  const Json* found = nullptr;
  for (const Json& a : *apps) {
    if (!valid(a) || !flag(&a, "listed", true) || flag(&a, "terminated", false)) continue;
    const Json* p = sim::member(a, "bundlePath");
    const Json* id = sim::member(a, "bundleId");
    // Either match is enough, so an application running from another path is found through its
    // identifier. A null bundle still allows a match by path.
    if ((p && p->is_string() && *p == path) || (bundleId && id && *id == *bundleId)) found = &a;
  }
  return found;
}

App handleOf(const AppRef& ref) { return App(std::make_shared<AppRef>(ref)); }

// Settles the identity of a launch without changing the world. A valid "pid" in the launch object
// is taken as given, even if an entry already uses it.
AppRef nextLaunched(const Json* launch) {
  const Json* apps = sim::member(sim::world(), "applications");
  AppRef app;
  const Json* given = launch ? sim::member(*launch, "pid") : nullptr;
  if (given && given->is_number_integer() && given->get<std::int64_t>() > 0 &&
      given->get<std::int64_t>() <= 2147483647) {
    app.pid = given->get<std::int32_t>();
  } else {
    // One past the largest listed pid, but at least 1000: pids 400 and 1200 give 1201, and 400
    // alone gives 1000. The sum is 64-bit, so adding 1 to 2147483647 does not overflow before the
    // range check.
    std::int64_t next = firstLaunchedPid;
    if (apps && apps->is_array()) {
      for (const Json& a : *apps) {
        if (valid(a)) next = std::max(next, sim::member(a, "pid")->get<std::int64_t>() + 1);
      }
    }
    // Past the largest pid the numbers wrap round, as the system's do.
    app.pid = next <= 2147483647 ? static_cast<std::int32_t>(next) : firstLaunchedPid;
  }
  // A relaunch under a pid the world has seen before is a new instance.
  bool seen = false;
  std::uint64_t instance = 0;
  if (apps && apps->is_array()) {
    for (const Json& a : *apps) {
      if (valid(a) && sim::member(a, "pid")->get<std::int64_t>() == app.pid) {
        seen = true;
        instance = std::max(instance, instanceOf(a));
      }
    }
  }
  // If the pid is listed with instances 0 and 2, the new one gets 3, so old handles do not match
  // the relaunched application. An unseen pid starts at 0.
  app.instance = seen ? instance + 1 : 0;
  return app;
}

// The launched application appears in the world (once, however many opens wait for it).
void appear(const AppRef& app, const std::string& path, const Json& bundle, bool activates) {
  // Opens that joined the same launch arrive here one after another; the first adds the entry, and
  // later ones can only bring it to the front.
  if (!entry(handleOf(app))) {
    const Json* launch = sim::member(bundle, "launch");
    Json a = {{"pid", app.pid}, {"bundlePath", path}, {"policy", policyRegular}};
    // Instance 0 is left out, since instanceOf() reads a missing key as 0.
    if (app.instance) a["instance"] = app.instance;
    if (const Json* id = sim::member(bundle, "bundleId"); id && id->is_string()) a["bundleId"] = *id;
    // "/Applications/Demo.app" gives "Demo". Without a slash, npos + 1 wraps to 0 and the whole
    // path is used; a leading dot is not taken for an extension.
    std::string name = path.substr(path.rfind('/') + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    a["name"] = name;
    if (launch && launch->is_object()) {
      // The launch object's values replace the defaults as they are, whatever their type; a name
      // that is not a string later reads as no name.
      if (const Json* n = sim::member(*launch, "name")) a["name"] = *n;
      if (const Json* p = sim::member(*launch, "policy")) a["policy"] = *p;
    }
    // Indexing creates a missing key as null, which the next check turns into an array.
    Json& apps = sim::world()["applications"];
    if (!apps.is_array()) apps = Json::array();
    apps.push_back(std::move(a));
  }
  if (activates) sim::world()["frontmost"] = app.pid;
  // Called after the edits because it saves the values as they now stand.
  sim::keep({"/applications", "/frontmost"});
}

// Called with no lock needed. Each path either schedules the completion once or, for "never",
// drops it; it is not called directly here, where the world is held.
void open(const std::optional<std::vector<std::string>>& urls, const std::string& path,
          const OpenConfiguration& configuration, OpenCompletion completion) {
  auto guard = sim::lock();
  sim::count("workspace.open");
  Json opened = {{"event", "open"}, {"app", path}, {"activates", configuration.activates}};
  if (urls) opened["urls"] = *urls;
  // Recorded before the outcome is known, so opens that fail or never finish leave a record too.
  sim::record(std::move(opened));
  const bool activates = configuration.activates;
  const double now = sim::clockNow();
  if (sim::fault("workspace.open", sim::noCode)) {
    sim::scheduleBackground(
        now, [completion = std::move(completion)] { completion(std::nullopt, std::string(cannotOpen)); });
    return;
  }
  const Json* bundle = sim::installed::entryAt(path);
  // An unreadable bundle is treated as absent: it cannot be launched, but an application already
  // running from that path can still be opened.
  if (bundle && !sim::installed::readable(*bundle)) bundle = nullptr;

  if (const Json* running = runningOf(path, bundle)) {
    // Copied into a handle because the entry pointer may no longer be valid when the scheduled
    // task runs.
    const App app = handle(*running);
    const Outcome o = outcomeOf(sim::member(*running, "open"), 0);
    if (o.never) return;
    sim::scheduleBackground(now + o.after, [app, o, activates, completion = std::move(completion)] {
      bool up = false;
      {
        auto guard = sim::lock();
        // Looked up again at completion time: an application that quit or left the world during
        // the delay makes the open fail.
        up = !o.fails && entry(app) && !flag(entry(app), "terminated", false);
        if (up && activates) {
          sim::world()["frontmost"] = app.ref().pid;
          sim::keep({"/frontmost"});
        }
      }
      if (up)
        completion(app, std::nullopt);
      else
        completion(std::nullopt, std::string(cannotOpen));
    });
    return;
  }
  if (!bundle) {
    sim::scheduleBackground(
        now, [completion = std::move(completion)] { completion(std::nullopt, std::string(cannotOpen)); });
    return;
  }
  const Outcome o = outcomeOf(sim::member(*bundle, "launch"), defaultLaunchSeconds);
  if (o.never) return;
  // A failing launch ends before the pending map, so it reserves no pid and no later open joins
  // it.
  if (o.fails) {
    sim::scheduleBackground(
        now + o.after, [completion = std::move(completion)] { completion(std::nullopt, std::string(cannotOpen)); });
    return;
  }
  Pending& p = pending()[path];
  // With a half-second launch begun at second 10, an open at 10.3 joins it and both finish at 10.5
  // with the same pid. An open after 10.5 that finds nothing running starts afresh, as does one in
  // a changed world.
  if (p.generation != sim::generation() || p.at < now)
    p = {sim::generation(), now + o.after, nextLaunched(sim::member(*bundle, "launch"))};
  // Taken by value, since a reset clears the map and would leave a reference dangling.
  const AppRef app = p.app;
  sim::scheduleBackground(p.at, [app, path, activates, completion = std::move(completion)] {
    {
      auto guard = sim::lock();
      // Fetched anew rather than captured, as the world may have changed since the request; a
      // bundle removed meanwhile fails the launch.
      const Json* bundle = sim::installed::entryAt(path);
      if (!bundle) {
        guard.unlock();
        completion(std::nullopt, std::string(cannotOpen));
        return;
      }
      appear(app, path, *bundle, activates);
    }
    completion(handleOf(app), std::nullopt);
  });
}

}  // namespace

void openApplication(const std::string& appPath, const OpenConfiguration& configuration, OpenCompletion completion) {
  // Passing no list leaves "urls" out of the record, whereas openUrls() with an empty list records
  // an empty array.
  open(std::nullopt, appPath, configuration, std::move(completion));
}

void openUrls(const std::vector<std::string>& urls, const std::string& appPath, const OpenConfiguration& configuration,
              OpenCompletion completion) {
  open(urls, appPath, configuration, std::move(completion));
}

}  // namespace workspace
