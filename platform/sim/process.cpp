#include "platform/process.h"
#include "platform/sim/world.h"

#include <unistd.h>
#include <charconv>
#include <system_error>

namespace process {

std::int32_t parentPid() {
  auto guard = sim::lock();
  if (const Json* p = sim::member(sim::world(), "parentPid"); p && p->is_number_integer())
    return p->get<std::int32_t>();
  return static_cast<std::int32_t>(::getppid());
}

double systemUptime() {
  // The uptime clock is the virtual clock, so answer delays and time-outs move it and a deadline
  // on it is crossed without waiting. Read before every request to another application, it takes
  // the world's lock only when the world has changed.
  const double atStart = sim::uptimeAtClockStart();
  return atStart + sim::clockElapsed();
}

bool osVersionAtLeast(int major, int minor, int patch) {
  auto guard = sim::lock();
  const Json* v = sim::member(sim::world(), "osVersion");
  // An unknown version is too old for anything that asks.
  if (!v || !v->is_string()) return false;
  // "major[.minor[.patch]]": numbers that are missing, or do not fit, count as 0; a major number that
  // cannot be read makes the version unknown.
  const std::string& text = v->get_ref<const std::string&>();
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  int have[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at == end || *at++ != '.')) break;
    auto [next, ec] = std::from_chars(at, end, have[i]);
    if (ec != std::errc()) {
      if (i == 0) return false;
      have[i] = 0;
      break;
    }
    at = next;
  }
  const int want[3] = {major, minor, patch};
  for (int i = 0; i < 3; ++i) {
    if (have[i] != want[i]) return have[i] > want[i];
  }
  return true;
}

std::optional<std::string> homeFolder() {
  auto guard = sim::lock();
  // The user's home cannot be looked up: none, as for a world without one.
  if (sim::fault("process.homeFolder", sim::noCode)) return std::nullopt;
  // Only the world names a home: falling back to the environment's would let a test run on a real
  // machine read its user's own store. No home means no store.
  if (const Json* h = sim::member(sim::world(), "home"); h && h->is_string()) return h->get<std::string>();
  // A world may describe its Messages store instead; the simulated Messages builds it under a home
  // of its own.
  return sim::describedStoreHome();
}

}  // namespace process
