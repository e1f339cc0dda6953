// The capture stream is not built yet: starting it always fails, which ends the process with 1.
#include "desk/live_window.h"

namespace desk {

bool startLiveWindow(std::int32_t, std::uint32_t) { return false; }

}  // namespace desk
