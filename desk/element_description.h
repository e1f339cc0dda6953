// What desk-helper is willing to read out of an element: the protected-element rule, the
// clipping rule for copied texts, and the element description.
#pragma once

#include "platform/accessibility.h"
#include "platform/json.h"

#include <optional>
#include <string>

namespace desk {

// The text cut to maxText UTF-16 units, a surrogate pair cut in half becoming U+FFFD; nothing for
// absent or empty text.
std::optional<std::string> bounded(const std::optional<std::string>& text);

// The text when it is at most maxText UTF-16 units, else nothing: an identifier or a path cut
// short would name something else, so an overlong one counts as absent.
std::optional<std::string> whole(std::optional<std::string> text);

// A display text copied from another process or the window server, clipped as `bounded` does;
// "" for absent or empty text.
std::string clippedText(const std::optional<std::string>& text);

// True for a password field, and for any element whose nature cannot be established: its role
// cannot be read as text, or its subrole read fails with anything but "no value" or
// "unsupported".
bool isProtected(const ax::Element& element);

// {"role", "frame"?, "name"?, "value"?, "description"?}; windows and web areas get only role and
// frame. Never asked of a protected element.
Json describe(const ax::Element& element);

}  // namespace desk
