// Core Graphics: the window server's list of windows and its window levels.
#pragma once

#include "platform/geometry.h"
#include "platform/json.h"

#include <cstdint>
#include <optional>

namespace windowserver {

// Options of copyWindowInfo.
inline constexpr std::uint32_t optionOnScreenOnly = 1;
// Only the window named by `relativeToWindow`, on screen or not.
inline constexpr std::uint32_t optionIncludingWindow = 8;
inline constexpr std::uint32_t optionExcludeDesktopElements = 16;
// No reference window (kCGNullWindowID).
inline constexpr std::uint32_t nullWindow = 0;

// Keys of a window-list entry, as the platform spells them.
inline constexpr const char* keyOwnerPid = "kCGWindowOwnerPID";
inline constexpr const char* keyLayer = "kCGWindowLayer";
inline constexpr const char* keyBounds = "kCGWindowBounds";
inline constexpr const char* keyAlpha = "kCGWindowAlpha";
inline constexpr const char* keyOwnerName = "kCGWindowOwnerName";
inline constexpr const char* keyNumber = "kCGWindowNumber";
inline constexpr const char* keyName = "kCGWindowName";
inline constexpr const char* keyIsOnscreen = "kCGWindowIsOnscreen";

// The window list, front to back (CGWindowListCopyWindowInfo), as a loosely typed value: normally
// an array of entry objects, each key of which may be missing or of any kind. Nothing when the
// list cannot be had. With optionIncludingWindow alone, the list holds only the description of the
// window `relativeToWindow` (empty when there is no such window).
[[nodiscard]] std::optional<Json> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow);

// Keys of windowLevelForKey.
inline constexpr int levelKeyFloating = 5;    // kCGFloatingWindowLevelKey
inline constexpr int levelKeyPopUpMenu = 11;  // kCGPopUpMenuWindowLevelKey

// The window level the system uses for the key (CGWindowLevelForKey).
int windowLevelForKey(int key);

// The rectangle a bounds dictionary describes ({"X", "Y", "Width", "Height"}, numbers), or nothing
// when it is not such a dictionary (CGRectMakeWithDictionaryRepresentation).
[[nodiscard]] std::optional<geometry::Rect> rectFromDictionary(const Json& dictionary);

}  // namespace windowserver
