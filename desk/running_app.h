// Which running applications desk-helper may report or activate, and the reply that reports one.
#pragma once

#include "platform/json.h"
#include "platform/workspace.h"

#include <cstdint>
#include <optional>

namespace desk {

inline constexpr const char* raycastBundleId = "com.raycast.macos";

// Regular applications, and the one accessory application Raycast.
bool canSelect(const workspace::App& app);

// The reply for "switchApp" and "openMaps": the running-app reply when the application qualifies,
// else "none".
void replyWithApplication(std::int64_t id, const std::optional<workspace::App>& app);

// The "application" operation.
void application(std::int64_t id, const Json& request);

}  // namespace desk
