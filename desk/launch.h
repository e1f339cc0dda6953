// Opening an application (optionally handing it an address) and waiting a bounded time for the
// running application the open yields. Shared by "switchApp" and "openMaps".
#pragma once

#include "platform/workspace.h"

#include <optional>
#include <string>

namespace desk {

// Longest wait for an open to complete, in seconds.
inline constexpr double launchWait = 8.0;
// One turn of the run loop while waiting, in seconds.
inline constexpr double launchSlice = 0.02;

// Opens the application bundle at `appPath` with activation, handing it `opening` when given, and
// waits for the open to complete. The running application it yielded, or nothing when the screen
// is locked (nothing is opened then), the open failed, or it did not complete within launchWait.
std::optional<workspace::App> launch(const std::string& appPath, const std::optional<std::string>& opening);

}  // namespace desk
