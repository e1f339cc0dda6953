// Core Graphics: the login session.
#pragma once

#include "platform/json.h"

#include <optional>

namespace session {

inline constexpr const char* keyScreenIsLocked = "CGSSessionScreenIsLocked";
inline constexpr const char* keyOnConsole = "kCGSSessionOnConsoleKey";

// The current session dictionary as a loosely typed value (it may be of any kind), or nothing
// when the session cannot be read.
[[nodiscard]] std::optional<Json> currentDictionary();

}  // namespace session
