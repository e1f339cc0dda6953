// The --live-window form: one window watched through a capture stream.
#pragma once

#include <cstdint>

namespace desk {

// Starts the stream of frame lines for the window; false when it cannot start or is refused.
// Once started, the stream runs on its own queue until it ends the process.
bool startLiveWindow(std::int32_t pid, std::uint32_t windowId);

}  // namespace desk
