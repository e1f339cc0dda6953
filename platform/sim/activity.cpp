#include "platform/activity.h"

#include "platform/sim/world.h"

#include <string>

namespace activity {

// Each cause is built member by member: an initializer list would build its member as a pair first
// and copy it from there, which every command and request of a run would pay.

void beginRequest(std::int64_t id) {
  Json cause = Json::object();
  cause["request"] = id;
  sim::setCause(std::move(cause));
}

void beginCommand(std::string_view name) {
  Json cause = Json::object();
  cause["command"] = name;
  sim::setCause(std::move(cause));
}

}  // namespace activity
