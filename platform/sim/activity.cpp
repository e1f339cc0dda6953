/*
 * Hands request ids and command names to the world as causes.
 */
#include "platform/activity.h"

#include "platform/sim/world.h"

namespace activity {

void beginRequest(std::int64_t id) { sim::setRequestCause(id); }

void beginCommand(std::string_view name) { sim::setCommandCause(name); }

}  // namespace activity
