// The simulated location service: whether it is on, the permission and its prompt, and a timeline
// of position batches and failures played on the virtual clock while updates run. Every callback
// reaches the delegate through the main queue. World keys: docs/world-location.md.
#include "platform/location.h"
#include "platform/dates.h"
#include "platform/dispatch.h"
#include "platform/sim/permission.h"
#include "platform/sim/world.h"

#include <cmath>
#include <mutex>

namespace location {

struct Manager::State {
  std::mutex m;
  Delegate delegate;
  double desiredAccuracy = 0;  // the platform's default: the best it has
  bool updating = false;
  // Goes up at every start and stop, so deliveries of an earlier run of updates are dropped.
  std::uint64_t run = 0;
};

namespace {

constexpr const char* statusNames[] = {"notDetermined", "restricted", "denied", "authorized", "authorizedWhenInUse"};
constexpr int refused = 2;  // denied

const Json& section() {
  static const Json empty = Json::object();
  const Json* s = sim::member(sim::world(), "location");
  return s && s->is_object() ? *s : empty;
}

bool flag(const Json& object, const char* key, bool fallback) {
  const Json* v = sim::member(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

double number(const Json& object, const char* key, double fallback) {
  const Json* v = sim::member(object, key);
  if (v == nullptr) return fallback;
  auto n = json::number(*v);
  return n && std::isfinite(*n) ? *n : fallback;
}

// One position of a batch; its time stamp is `age` seconds before `deliveredAt`, or `timestamp`
// (seconds since 1970 or ISO 8601 text).
std::optional<Location> position(const Json& p, double deliveredAt) {
  if (!p.is_object()) return std::nullopt;
  Location l;
  l.latitude = number(p, "latitude", 0);
  l.longitude = number(p, "longitude", 0);
  l.horizontalAccuracy = number(p, "horizontalAccuracy", 65);
  l.timestamp = deliveredAt - number(p, "age", 0);
  if (const Json* t = sim::member(p, "timestamp")) {
    if (t->is_string()) {
      if (auto parsed = dates::parseIso8601(t->get<std::string>())) l.timestamp = *parsed;
    } else if (auto n = json::number(*t); n && std::isfinite(*n)) {
      l.timestamp = *n;
    }
  }
  return l;
}

// Runs `work` on the main queue after `after` seconds, if updates are still on in the same run.
void deliverDuringRun(const std::shared_ptr<Manager::State>& state, std::uint64_t run, double after,
                      std::function<void(Manager::State&)> work) {
  std::weak_ptr<Manager::State> weak = state;
  dispatch::mainAsyncAfter(after, [weak, run, work = std::move(work)] {
    auto s = weak.lock();
    if (!s) return;
    {
      std::lock_guard<std::mutex> g(s->m);
      if (!s->updating || s->run != run) return;
    }
    work(*s);
  });
}

// The permission as the world keeps it, without the check's own count or faults.
int currentStatus() { return sim::permission::status(sim::member(section(), "authorization"), statusNames, refused); }

// Appends the call to the world's record.
void recordCall(const char* event, Json extra = Json::object()) {
  extra["event"] = event;
  extra["clock"] = sim::clockNow();
  sim::record(std::move(extra));
}

}  // namespace

bool locationServicesEnabled() {
  auto guard = sim::lock();
  sim::count("location.locationServicesEnabled");
  if (sim::fault("location.locationServicesEnabled", sim::noCode)) return false;
  return flag(section(), "servicesEnabled", false);
}

Manager::Manager() : state_(std::make_shared<State>()) { sim::count("location.newManager"); }
Manager::~Manager() = default;

void Manager::setDelegate(Delegate delegate) {
  {
    std::lock_guard<std::mutex> g(state_->m);
    state_->delegate = std::move(delegate);
  }
  // As on the real system, a new delegate hears the current status once, whatever it is.
  std::weak_ptr<State> weak = state_;
  dispatch::mainAsync([weak] {
    if (auto s = weak.lock(); s && s->delegate.didChangeAuthorization) s->delegate.didChangeAuthorization();
  });
}

void Manager::setDesiredAccuracy(double metres) {
  std::lock_guard<std::mutex> g(state_->m);
  state_->desiredAccuracy = metres;
}

int Manager::authorizationStatus() const {
  auto guard = sim::lock();
  sim::count("location.authorizationStatus");
  // A failed check answers the rule's code as the status (by default denied).
  if (auto failed = sim::fault("location.authorizationStatus", refused)) return *failed;
  return currentStatus();
}

void Manager::requestWhenInUseAuthorization() {
  auto guard = sim::lock();
  sim::count("location.requestWhenInUseAuthorization");
  // The system could not ask: no prompt is shown, and no change of the status follows.
  if (sim::fault("location.requestWhenInUseAuthorization", sim::noCode)) return;
  recordCall("location.requestWhenInUseAuthorization");
  if (currentStatus() != statusNotDetermined) return;  // decided already: no prompt
  auto prompt = sim::permission::promptAnswer(sim::member(section(), "prompt"));
  if (!prompt) return;  // the user never answers
  const int answer = sim::permission::status(&prompt->answer, statusNames, refused);
  std::weak_ptr<State> weak = state_;
  sim::permission::answerAfter(
      prompt->after, "location", "authorization", statusNames[answer],
      [weak] {
        if (auto s = weak.lock(); s && s->delegate.didChangeAuthorization) s->delegate.didChangeAuthorization();
      },
      sim::permission::Delivery::mainQueue);
}

void Manager::startUpdatingLocation() {
  auto guard = sim::lock();
  sim::count("location.startUpdatingLocation");
  std::uint64_t run;
  {
    std::lock_guard<std::mutex> g(state_->m);
    if (state_->updating) return;  // already running: the timeline goes on
    if (auto failed = sim::fault("location.startUpdatingLocation", errorLocationUnknown)) {
      // Updates could not start: the failure alone reaches the delegate, as soon as the run loop
      // turns; no update of the timeline follows.
      std::weak_ptr<State> weak = state_;
      dispatch::mainAsync([weak, error = Error{std::string(errorDomain), *failed}] {
        sim::count("location.didFailWithError");
        if (auto s = weak.lock(); s && s->delegate.didFailWithError) s->delegate.didFailWithError(error);
      });
      return;
    }
    state_->updating = true;
    run = ++state_->run;
    recordCall("location.startUpdatingLocation", {{"desiredAccuracy", state_->desiredAccuracy}});
  }
  const double start = sim::clockNow();
  if (const Json* updates = sim::member(section(), "updates"); updates && updates->is_array()) {
    for (const Json& u : *updates) {
      if (!u.is_object()) continue;
      const double at = sim::seconds(sim::member(u, "at"), 0);
      std::vector<Location> batch;
      if (const Json* list = sim::member(u, "locations"); list && list->is_array())
        for (const Json& p : *list)
          if (auto l = position(p, start + at)) batch.push_back(*l);
      deliverDuringRun(state_, run, at, [batch = std::move(batch)](State& s) {
        sim::count("location.didUpdateLocations");
        if (s.delegate.didUpdateLocations) s.delegate.didUpdateLocations(batch);
      });
    }
  }
  if (const Json* failures = sim::member(section(), "failures"); failures && failures->is_array()) {
    for (const Json& f : *failures) {
      if (!f.is_object()) continue;
      Error error{std::string(errorDomain), 0};
      if (const Json* d = sim::member(f, "domain"); d && d->is_string()) error.domain = d->get<std::string>();
      if (const Json* c = sim::member(f, "code"))
        if (auto code = json::integral(*c)) error.code = *code;
      // A failure may come with the permission taken away at the same moment.
      Json changes = Json::object();
      for (const char* key : {"authorization", "servicesEnabled"})
        if (const Json* v = sim::member(f, key)) changes[key] = *v;
      deliverDuringRun(state_, run, sim::seconds(sim::member(f, "at"), 0),
                       [error, changes = std::move(changes)](State& s) {
                         if (!changes.empty()) {
                           auto g = sim::lock();
                           Json& w = sim::world();
                           if (w.is_object() && (w["location"].is_object() || w["location"].is_null())) {
                             for (auto& [key, value] : changes.items()) w["location"][key] = value;
                             sim::keep({"/location/authorization", "/location/servicesEnabled"});
                           }
                         }
                         sim::count("location.didFailWithError");
                         if (s.delegate.didFailWithError) s.delegate.didFailWithError(error);
                       });
    }
  }
}

void Manager::stopUpdatingLocation() {
  auto guard = sim::lock();
  sim::count("location.stopUpdatingLocation");
  // Not stopped: the timeline's updates and failures go on reaching the delegate.
  if (sim::fault("location.stopUpdatingLocation", sim::noCode)) return;
  std::lock_guard<std::mutex> g(state_->m);
  state_->updating = false;
  ++state_->run;
  recordCall("location.stopUpdatingLocation");
}

}  // namespace location
