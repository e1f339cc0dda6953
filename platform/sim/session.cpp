#include "platform/session.h"
#include "platform/sim/world.h"

namespace session {

std::optional<Json> currentDictionary() {
  auto guard = sim::lock();
  sim::count("session.currentDictionary");
  if (sim::fault("session.currentDictionary", sim::noCode)) return std::nullopt;
  // An absent "session" (the empty world included) is a session that cannot be read.
  const Json* s = sim::member(sim::world(), "session");
  if (!s || s->is_null()) return std::nullopt;
  return *s;
}

}  // namespace session
