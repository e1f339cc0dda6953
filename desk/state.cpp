#include "desk/state.h"

#include "platform/process.h"

namespace desk {
namespace {
std::int32_t hostPid = 0;
}

std::int32_t ownPid() { return hostPid; }

void initialize() { hostPid = process::parentPid(); }

}  // namespace desk
