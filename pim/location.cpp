// The location application's commands: "access" and "current".
#include "pim/location.h"

#include "pim/apps.h"
#include "platform/dates.h"
#include "platform/dispatch.h"

#include <array>

namespace LocationApp {
namespace {

Delegate& delegate() {
  static Delegate d;
  return d;
}

location::Manager& manager();

location::Delegate callbacks() {
  location::Delegate c;
  c.didChangeAuthorization = [] {
    if (manager().authorizationStatus() != location::statusNotDetermined) delegate().answered = true;
  };
  c.didUpdateLocations = [](const std::vector<location::Location>& batch) {
    // A batch without a fresh position clears an earlier one.
    delegate().location = freshest(batch, dispatch::now());
  };
  c.didFailWithError = [](const location::Error& error) {
    // "Location unknown" is temporary: the service goes on trying.
    if (error.domain == location::errorDomain && error.code == location::errorLocationUnknown) return;
    delegate().failed = true;
  };
  return c;
}

location::Manager& manager() {
  static location::Manager& m = []() -> location::Manager& {
    static location::Manager made;
    made.setDelegate(callbacks());
    made.setDesiredAccuracy(location::accuracyHundredMeters);
    return made;
  }();
  return m;
}

// Stops updates however the wait ends.
struct Updating {
  Updating() { manager().startUpdatingLocation(); }
  ~Updating() { manager().stopUpdatingLocation(); }
  Updating(const Updating&) = delete;
  Updating& operator=(const Updating&) = delete;
};

// A process runs one command, so the delegate starts empty; starting it afresh here keeps that true
// where one process runs several (tests, fuzzing).
void freshDelegate() { delegate() = Delegate{}; }

Json access(const Json&) {
  freshDelegate();
  requestAccess();
  return true;
}

Json current(const Json&) {
  freshDelegate();
  requireAccess();
  const location::Location fix = currentLocation();
  Json record = {
      {"latitude", fix.latitude},
      {"longitude", fix.longitude},
      {"capturedAt", dates::iso8601(fix.timestamp)},
  };
  if (fix.horizontalAccuracy > 0) record["accuracyMeters"] = fix.horizontalAccuracy;
  return record;
}

constexpr std::array<pim::Command, 2> table{{
    {"access", access},
    {"current", current},
}};

}  // namespace

bool authorized() {
  return location::locationServicesEnabled() && manager().authorizationStatus() == location::statusAuthorized;
}

void requireAccess() {
  if (!authorized()) throw pim::HelperError(pim::ErrorCode::denied);
}

void requestAccess() {
  if (authorized()) return;
  if (location::locationServicesEnabled() && manager().authorizationStatus() == location::statusNotDetermined) {
    manager().requestWhenInUseAuthorization();
    spin([] { return delegate().answered; }, promptTimeout);
    if (manager().authorizationStatus() == location::statusNotDetermined)
      throw pim::HelperError(pim::ErrorCode::failed);
    if (authorized()) return;
  }
  throw pim::HelperError(pim::ErrorCode::denied);
}

location::Location currentLocation() {
  {
    Updating updating;
    spin([] { return delegate().location || delegate().failed; }, fixTimeout);
  }
  if (delegate().failed && !authorized()) throw pim::HelperError(pim::ErrorCode::denied);
  if (delegate().location) return *delegate().location;
  throw pim::HelperError(pim::ErrorCode::failed);
}

void spin(const std::function<bool()>& condition, double timeout) {
  const double deadline = dispatch::now() + timeout;
  while (!condition() && dispatch::now() < deadline) dispatch::runLoopRunFor(slice, condition);
}

std::optional<location::Location> freshest(const std::vector<location::Location>& batch, double now) {
  for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
    // The difference itself is compared, so a fix exactly maxAge old is still fresh.
    const double ahead = it->timestamp - now;
    if (it->horizontalAccuracy >= 0 && ahead >= -maxAge && ahead <= maxAhead) return *it;
  }
  return std::nullopt;
}

const pim::Commands commands{table};

}  // namespace LocationApp
