#pragma once

namespace desk {

// True when the screen is locked, the login session is not on the console, or the session cannot
// be read. Asked afresh on every call.
bool screenLocked();

}  // namespace desk
