// The only way desk-helper writes a reply line or a frame line.
#pragma once

#include "desk/status.h"
#include "platform/json.h"

#include <cstdint>

namespace desk {

// Writes the object as one compact JSON line, or nothing at all when it cannot be serialised
// (a non-finite number, text that is not valid UTF-8). Returns whether the line was written.
bool emit(const Json& object);

// Writes {id, status}.
void reply(std::int64_t id, Status status);

}  // namespace desk
