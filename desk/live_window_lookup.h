// The window lookup that ties a window-server window to its accessibility element.
#pragma once

#include "platform/accessibility.h"

#include <cstdint>
#include <optional>

namespace desk {

// Bounds the lookup's request for the application's windows, and every request made through the
// window element it returns.
inline constexpr float liveWindowTimeout = 0.15f;

// The accessibility window of `pid` that is the window server's window `window`: the one element
// of the application's "AXWindows" whose frame equals the window's bounds exactly. Nothing when
// the window server does not know the window, another process owns it, the windows cannot be
// read, or not exactly one window has those bounds.
std::optional<ax::Element> liveWindow(std::int32_t pid, std::uint32_t window);

}  // namespace desk
