// The user's locale in the simulated Mac: the world's "locale".
#include "platform/locale.h"
#include "platform/sim/world.h"

namespace locale {

std::string currentIdentifier() {
  auto guard = sim::lock();
  const Json* l = sim::member(sim::world(), "locale");
  return l && l->is_string() ? l->get<std::string>() : std::string();
}

}  // namespace locale
