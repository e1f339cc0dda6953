// The "switchApp" operation: bring an application to the front by the name a person would use,
// re-activating a running one or launching an installed one. "Raycast Notes" raises Raycast's
// notes window or opens it through Raycast's link.
#pragma once

#include "platform/workspace.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace desk {

// Longest name, in grapheme clusters; an empty name is refused too.
inline constexpr std::size_t maxAppName = 120;
// Searched for installed applications in this order, each without descending, then the user's
// own folder (the home folder followed by homeApplications).
inline constexpr std::array<std::string_view, 4> applicationFolders{
    "/Applications", "/System/Applications", "/System/Applications/Utilities", "/Applications/Utilities"};
inline constexpr std::string_view homeApplications = "/Applications";
// The extension of an application bundle.
inline constexpr std::string_view bundleExtension = "app";

inline constexpr std::string_view raycastNotesName = "Raycast Notes";
// Exact title of Raycast's notes window.
inline constexpr std::string_view raycastNotesTitle = "Notes";
// Bounds each request made of Raycast.
inline constexpr float raycastTimeout = 0.2f;
// Raycast's link to its notes: this scheme, "://", then the target.
inline constexpr std::string_view raycastScheme = "raycast";
inline constexpr std::string_view raycastNotesTarget = "extensions/raycast/raycast-notes/raycast-notes";

// The running application that was brought to the front, or nothing: a locked screen, an empty or
// over-long name, no application or more than one under the name, the host app, an application
// without an identifier or bundle, an installed Raycast or a copy of the host app, an open that
// failed or took too long.
std::optional<workspace::App> switchApp(std::string_view name);

// The bundle's file name: the last component of the path without its extension.
std::string_view bundleFileName(std::string_view path);
// The extension of the path's last component ("" when it has none).
std::string_view pathExtension(std::string_view path);

}  // namespace desk
