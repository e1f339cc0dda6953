#include "platform/activity.h"

#include "platform/sim/world.h"

#include <string>

namespace activity {

void beginRequest(std::int64_t id) { sim::setCause({{"request", id}}); }

void beginCommand(std::string_view name) { sim::setCause({{"command", std::string(name)}}); }

}  // namespace activity
