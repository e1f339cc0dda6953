// The answers of the desktop's D-Bus peers decoded into the backend's values. Each takes a method
// return as it arrived (any signature: a peer may answer with anything) and gives nothing when
// the answer is not of the shape the call promises.
#pragma once

#include <dbus/dbus.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace replies {

// An accessible object: its peer's bus name and its object path.
struct ObjectRef {
  std::string name;
  std::string path;
};

// The first argument as an unsigned 32-bit number (u): a role, a connection's pid.
std::optional<std::uint32_t> uint32(DBusMessage* reply);
// The first argument as a boolean (b).
std::optional<bool> boolean(DBusMessage* reply);
// The first argument as a string (s, o or g): a text, an attribute, a bus address.
std::optional<std::string> string(DBusMessage* reply);
// The first argument as an object reference ((so)).
std::optional<ObjectRef> objectRef(DBusMessage* reply);
// The first argument as a list of object references (a(so)), every entry well formed.
std::optional<std::vector<ObjectRef>> objectRefs(DBusMessage* reply);
// The well-formed entries of a list of object references, malformed ones skipped.
std::optional<std::vector<ObjectRef>> wellFormedObjectRefs(DBusMessage* reply);
// The state set (au): the first two words as one 64-bit set of state bits.
std::optional<std::uint64_t> stateBits(DBusMessage* reply);
// Extents ((iiii)): x, y, width, height.
std::optional<std::array<std::int32_t, 4>> extents(DBusMessage* reply);

// The content of a Properties.Get answer (v) as a string, a number (d) or an object reference.
std::optional<std::string> variantString(DBusMessage* reply);
std::optional<double> variantDouble(DBusMessage* reply);
std::optional<ObjectRef> variantObjectRef(DBusMessage* reply);

}  // namespace replies
