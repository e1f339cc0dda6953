// The system's current time zone: the world's "timeZone", never the host's, so a run is the same on
// every machine. World key: docs/world-format.md.
#include "platform/dates.h"
#include "platform/sim/world.h"

namespace dates {

namespace {
// The zone of a Mac whose world names none, or names one the system does not know.
constexpr const char* defaultTimeZone = "GMT";
}  // namespace

std::string currentTimeZone() {
  auto guard = sim::lock();
  sim::count("dates.currentTimeZone");
  if (const Json* z = sim::member(sim::world(), "timeZone"); z && z->is_string()) {
    const auto& id = z->get_ref<const std::string&>();
    if (isKnownTimeZone(id)) return id;
  }
  return defaultTimeZone;
}

}  // namespace dates
