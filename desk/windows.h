// Which window the user sees at a point, whether an application shows a protected element in a
// rectangle, and the facts of a window's application that the replies carry.
#pragma once

#include "platform/geometry.h"
#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace desk {

// A window with `kCGWindowAlpha` at or below this is invisible.
inline constexpr double alphaThreshold = 0.01;
// The "windows" operation refuses a longer window list.
inline constexpr std::size_t maxWindowList = 512;
// Bounds each request made of an application while deciding stacking and protection.
inline constexpr float stackingTimeout = 0.25f;

// The topmost window that really covers a point. `over` is set when it is another application's
// overlay: {"layer", "ax", "owner"}.
struct TopWindow {
  std::int32_t pid = 0;
  std::uint32_t number = 0;
  geometry::Rect bounds;
  std::optional<std::string> title;
  std::optional<Json> over;
};

// Whether an overlay of the application really covers the point, asked through the
// Accessibility API, with the lookup's result code. A lookup that fails or times out covers.
struct OverlayCheck {
  bool covers = false;
  int code = 0;
};
OverlayCheck overlayCovers(std::int32_t pid, const geometry::Point& point);

// The window at the point, from the window list front to back: invisible windows and the host
// app's pop-up-menu-level windows are passed over, and so are overlays of other applications
// that do not cover the point. Nothing when no window qualifies or the list cannot be read.
std::optional<TopWindow> topWindow(const geometry::Point& at);

// True when the application shows a protected element inside the rectangle, or when that cannot
// be established (a failed read, more than maxGuard elements).
bool guarded(std::int32_t pid, const geometry::Rect& rect);

// The identity of the application that owns a window: bundle path, application id (bundle
// identifier, else the executable's file name) and name, each "" when unknown.
struct AppIdentity {
  std::string path;
  std::string appId;
  std::string app;
};
AppIdentity appIdentity(std::int32_t pid);

}  // namespace desk
