// The simulated Mac's installed application bundles: the world's "installed" key, one list of
// entries per folder (see docs/world-applications.md). Shared by the file manager, bundles and the
// workspace.
#pragma once

#include "platform/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace sim::installed {

// The world's entry for the file at the path (a folder's entry whose "file" is the path's last
// component), or nothing. Call with `sim::lock()` held.
const Json* entryAt(std::string_view path);

// True when the entry is a bundle that can be opened.
bool readable(const Json& entry);

// The path of the first registered, readable bundle with that identifier, folders in the order
// of their paths and entries in the order given. Call with `sim::lock()` held.
std::optional<std::string> pathFor(std::string_view bundleId);

}  // namespace sim::installed
