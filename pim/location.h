// The location application: asking for the location permission and reading the current position
// once, driving the main run loop in short slices while the location service answers.
#pragma once

#include "platform/location.h"

#include <functional>
#include <optional>

namespace LocationApp {

// How long "current" waits for a fresh fix, and "access" for the user's answer, in seconds.
inline constexpr double fixTimeout = 20.0;
inline constexpr double promptTimeout = 85.0;
// The run loop runs in slices of this many seconds while a wait lasts.
inline constexpr double slice = 0.1;
// A fix is fresh when its time stamp lies between this far in the past and this far ahead.
inline constexpr double maxAge = 30.0;
inline constexpr double maxAhead = 1.0;

// What the manager's delegate has heard; one command per process, so it starts empty each time.
struct Delegate {
  bool answered = false;
  std::optional<location::Location> location;
  bool failed = false;
};

// Location services are on and the manager's status is authorized.
bool authorized();
// Throws "denied" unless authorized().
void requireAccess();
// Makes sure the permission is held, prompting when the status is not determined; throws
// "failed" when the prompt stays unanswered, else "denied" when the permission is not held.
void requestAccess();
// One fresh position; throws "denied" or "failed".
location::Location currentLocation();
// Runs the main run loop in slices until `condition` holds or `timeout` seconds have passed.
void spin(const std::function<bool()>& condition, double timeout);

// The freshest acceptable position of a batch (newest last), or nothing.
std::optional<location::Location> freshest(const std::vector<location::Location>& batch, double now);

}  // namespace LocationApp
