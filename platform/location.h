// Core Location: whether location services are on, the location manager with its permission,
// and the updates and failures it delivers to its delegate on the main run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace location {

// CLAuthorizationStatus: 0 not determined, 1 restricted, 2 denied, 3 authorized; other values
// (4, when in use) may come back.
inline constexpr int statusNotDetermined = 0;
inline constexpr int statusAuthorized = 3;

// kCLLocationAccuracyHundredMeters.
inline constexpr double accuracyHundredMeters = 100.0;

// Core Location's error domain, and its temporary "location unknown" code.
inline constexpr std::string_view errorDomain = "kCLErrorDomain";
inline constexpr std::int64_t errorLocationUnknown = 0;
inline constexpr std::int64_t errorDenied = 1;

struct Error {
  std::string domain;
  std::int64_t code = 0;
};

// A CLLocation: coordinate in degrees, horizontal accuracy in metres (negative: invalid) and the
// time stamp in seconds since 1970 on dispatch::now()'s clock.
struct Location {
  double latitude = 0;
  double longitude = 0;
  double horizontalAccuracy = -1;
  double timestamp = 0;
};

// The CLLocationManagerDelegate callbacks; each runs on the main thread while the main run loop
// runs (dispatch::runLoopRunFor). Unset ones are not called.
struct Delegate {
  std::function<void()> didChangeAuthorization;
  std::function<void(const std::vector<Location>& locations)> didUpdateLocations;  // oldest first
  std::function<void(const Error& error)> didFailWithError;
};

// +[CLLocationManager locationServicesEnabled].
[[nodiscard]] bool locationServicesEnabled();

// A CLLocationManager.
class Manager {
 public:
  Manager();
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  void setDelegate(Delegate delegate);
  void setDesiredAccuracy(double metres);
  [[nodiscard]] int authorizationStatus() const;
  // Shows the when-in-use prompt when the status is not determined; the answer arrives later as
  // an authorization change.
  void requestWhenInUseAuthorization();
  // Updates and failures are delivered only between these two.
  void startUpdatingLocation();
  void stopUpdatingLocation();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace location
