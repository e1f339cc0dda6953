#include "desk/windows.h"

#include "desk/element.h"
#include "desk/element_description.h"
#include "desk/emit.h"
#include "desk/inspection.h"
#include "desk/screen_lock.h"
#include "desk/state.h"
#include "desk/status.h"
#include "platform/accessibility.h"
#include "platform/window_server.h"
#include "platform/workspace.h"

#include <limits>
#include <utility>
#include <vector>

namespace desk {
namespace {

// Both window-list reads ask for the windows on screen, without desktop elements.
constexpr std::uint32_t windowListOptions =
    windowserver::optionOnScreenOnly | windowserver::optionExcludeDesktopElements;

// A window-list field read as the kind the logic expects; missing or of another kind is nothing.
std::optional<std::int64_t> integerField(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end()) return std::nullopt;
  return json::integral(*it);
}

std::optional<std::int32_t> ownerPid(const Json& entry) {
  auto v = integerField(entry, windowserver::keyOwnerPid);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::optional<std::uint32_t> windowNumber(const Json& entry) {
  auto v = integerField(entry, windowserver::keyNumber);
  if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

std::optional<geometry::Rect> bounds(const Json& entry) {
  auto it = entry.find(windowserver::keyBounds);
  if (it == entry.end()) return std::nullopt;
  return windowserver::rectFromDictionary(*it);
}

bool invisible(const Json& entry) {
  auto it = entry.find(windowserver::keyAlpha);
  if (it == entry.end()) return false;
  auto alpha = json::number(*it);
  return alpha && *alpha <= alphaThreshold;
}

// A text field of a window-list entry, clipped as every copied text is.
std::optional<std::string> textField(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return clippedText(it->get<std::string>());
}

// The last path component of a file location, as a URL names it.
std::string lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Small per-call caches keyed by pid: a request meets only a few applications.
template <typename T>
class PidCache {
 public:
  const T* find(std::int32_t pid) const {
    for (const auto& [p, v] : entries_) {
      if (p == pid) return &v;
    }
    return nullptr;
  }
  const T& put(std::int32_t pid, T value) { return entries_.emplace_back(pid, std::move(value)).second; }

 private:
  std::vector<std::pair<std::int32_t, T>> entries_;
};

}  // namespace

OverlayCheck overlayCovers(std::int32_t pid, const geometry::Point& point) {
  ax::Element app = applicationElement(pid, stackingTimeout);
  ax::ElementAt at = elementAtPosition(app, static_cast<float>(point.x), static_cast<float>(point.y));
  if (at.code == ax::errorNoValue) return {false, at.code};
  // A lookup that fails or times out counts as covering.
  if (at.code != ax::success) return {true, at.code};
  if (!at.element) return {false, 0};
  if (auto frame = frameOf(*at.element)) return {geometry::contains(*frame, point), 0};
  // An overlay whose only answer at the point is the application itself does not cover it.
  auto role = textAttribute(*at.element, ax::attrRole);
  if (!role) return {true, 0};
  return {*role != ax::roleApplication, 0};
}

std::optional<TopWindow> topWindow(const geometry::Point& point) {
  auto list = windowserver::copyWindowInfo(windowListOptions, windowserver::nullWindow);
  if (!list || !list->is_array()) return std::nullopt;
  for (const Json& entry : *list) {
    if (!entry.is_object()) return std::nullopt;
  }
  const int floatingLevel = windowserver::windowLevelForKey(windowserver::levelKeyFloating);
  const int popUpMenuLevel = windowserver::windowLevelForKey(windowserver::levelKeyPopUpMenu);
  PidCache<OverlayCheck> checked;
  for (const Json& entry : *list) {
    auto pid = ownerPid(entry);
    if (!pid) continue;
    auto layer = integerField(entry, windowserver::keyLayer);
    if (!layer) continue;
    auto rect = bounds(entry);
    if (!rect || !geometry::contains(*rect, point)) continue;
    if (invisible(entry)) continue;
    std::optional<Json> over;
    if (*pid == ownPid()) {
      // The host app's own pop-up menus never hide what lies below them.
      if (*layer == popUpMenuLevel) continue;
    } else if (*layer > floatingLevel) {
      const OverlayCheck* check = checked.find(*pid);
      if (!check) check = &checked.put(*pid, overlayCovers(*pid, point));
      if (!check->covers) continue;
      over = Json{
          {"layer", *layer}, {"ax", check->code}, {"owner", textField(entry, windowserver::keyOwnerName).value_or("")}};
    }
    auto number = windowNumber(entry);
    if (!number) continue;
    return TopWindow{*pid, *number, *rect, textField(entry, windowserver::keyName), std::move(over)};
  }
  return std::nullopt;
}

bool guarded(std::int32_t pid, const geometry::Rect& rect) {
  ax::Element app = applicationElement(pid, stackingTimeout);
  ElementList windows = elements(app, ax::attrWindows);
  if (windows.failed()) return true;
  // Every element pending is visited unless an earlier one settles the answer, so once the visited
  // and the pending together exceed the budget its answer stands, without holding them all.
  const auto overBudget = [](std::size_t count) { return count > static_cast<std::size_t>(maxGuard); };
  if (overBudget(windows.elements.size())) return true;
  // Depth first: the children of the element just visited come before its earlier siblings.
  std::vector<ax::Element> stack = std::move(windows.elements);
  std::size_t visited = 0;
  while (!stack.empty()) {
    ax::Element element = std::move(stack.back());
    stack.pop_back();
    if (overBudget(++visited)) return true;
    // A subtree whose frame lies outside the rectangle cannot show anything inside it.
    if (auto frame = frameOf(element); frame && !geometry::intersects(*frame, rect)) continue;
    if (isProtected(element)) return true;
    if (appendElements(element, ax::attrChildren, stack).failed()) return true;
    if (overBudget(visited + stack.size())) return true;
  }
  return false;
}

AppIdentity appIdentity(std::int32_t pid) {
  AppIdentity identity;
  auto app = workspace::applicationWithPid(pid);
  if (!app) return identity;
  identity.path = whole(workspace::bundlePath(*app)).value_or("");
  if (auto bundleId = whole(workspace::bundleIdentifier(*app)))
    identity.appId = std::move(*bundleId);
  else if (auto executable = whole(workspace::executablePath(*app)))
    identity.appId = lastPathComponent(*executable);
  identity.app = clippedText(workspace::localizedName(*app));
  return identity;
}

void windows(std::int64_t id, const geometry::Rect& rect) {
  if (screenLocked()) {
    reply(id, Status::locked);
    return;
  }
  auto list = windowserver::copyWindowInfo(windowListOptions, windowserver::nullWindow);
  if (!list || !list->is_array()) {
    reply(id, Status::error);
    return;
  }
  const bool trusted = ax::isProcessTrusted();
  if (list->size() > maxWindowList) {
    reply(id, Status::error);
    return;
  }
  PidCache<bool> protectedApps;
  Json items = Json::array();
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    auto pid = ownerPid(entry);
    if (!pid || *pid == ownPid()) continue;
    auto frame = bounds(entry);
    if (!frame || !geometry::intersects(*frame, rect)) continue;
    if (invisible(entry)) continue;
    AppIdentity identity = appIdentity(*pid);
    const bool* shows = protectedApps.find(*pid);
    if (!shows && trusted) shows = &protectedApps.put(*pid, guarded(*pid, rect));
    items.push_back({{"protected", shows ? *shows : false},
                     {"pid", *pid},
                     {"appId", std::move(identity.appId)},
                     {"app", std::move(identity.app)},
                     {"title", textField(entry, windowserver::keyName).value_or("")},
                     {"frame", rectInfo(*frame)}});
  }
  emit({{"id", id}, {"status", name(Status::ok)}, {"windows", std::move(items)}});
}

}  // namespace desk
