#include "desk/live_window_lookup.h"

#include "desk/element.h"
#include "platform/geometry.h"
#include "platform/json.h"
#include "platform/window_server.h"

#include <limits>

namespace desk {

std::optional<ax::Element> liveWindow(std::int32_t pid, std::uint32_t window) {
  ax::Element app = applicationElement(pid, liveWindowTimeout);
  auto list = windowserver::copyWindowInfo(windowserver::optionIncludingWindow, window);
  if (!list || !list->is_array() || list->empty()) return std::nullopt;
  for (const Json& entry : *list) {
    if (!entry.is_object()) return std::nullopt;
  }
  const Json& description = list->front();
  auto owner = description.find(windowserver::keyOwnerPid);
  if (owner == description.end()) return std::nullopt;
  auto ownerPid = json::integral(*owner);
  if (!ownerPid || *ownerPid < std::numeric_limits<std::int32_t>::min() ||
      *ownerPid > std::numeric_limits<std::int32_t>::max() || *ownerPid != pid)
    return std::nullopt;
  auto boundsEntry = description.find(windowserver::keyBounds);
  if (boundsEntry == description.end()) return std::nullopt;
  auto bounds = windowserver::rectFromDictionary(*boundsEntry);
  if (!bounds) return std::nullopt;
  ElementList windows = elements(app, ax::attrWindows);
  if (windows.failed()) return std::nullopt;
  // Exactly the window server's bounds, no tolerance: a window a fraction of a point off is another
  // window, and two windows with the same bounds cannot be told apart.
  const geometry::Rect wanted{bounds->x, bounds->y, geometry::width(*bounds), geometry::height(*bounds)};
  std::optional<ax::Element> found;
  for (const ax::Element& candidate : windows.elements) {
    auto frame = frameOf(candidate);
    if (!frame || frame->x != wanted.x || frame->y != wanted.y || frame->width != wanted.width ||
        frame->height != wanted.height)
      continue;
    if (found) return std::nullopt;
    found = candidate;
  }
  return found;
}

}  // namespace desk
