// The window server on X11: the root window's children in stacking order, described as window-list
// entries. See docs/linux.md for how levels are made from window types and states.
#include "platform/window_server.h"

#include "platform/linux/apps.h"
#include "platform/linux/x11.h"

namespace windowserver {
namespace {

// X has no numeric window levels; these are the levels of the system whose window list the logic
// reads, given to the window kinds that play the same part.
constexpr int desktopLevel = -2147483623;
constexpr int normalLevel = 0;
constexpr int floatingLevel = 3;
constexpr int modalPanelLevel = 8;
constexpr int dockLevel = 20;
constexpr int statusLevel = 25;
constexpr int popUpMenuLevel = 101;
constexpr int helpLevel = 200;
constexpr int draggingLevel = 500;

int level(const xserver::Client& c) {
  const xserver::Atoms& a = xserver::atoms();
  struct Rule {
    xcb_atom_t atom;
    bool state;  // a _NET_WM_STATE atom rather than a window type
    int level;
  };
  const Rule rules[] = {
      {a.typeDesktop, false, desktopLevel},     {a.typeUtility, false, floatingLevel},
      {a.typeToolbar, false, floatingLevel},    {a.typeMenu, false, floatingLevel},
      {a.stateAbove, true, floatingLevel},      {a.stateModal, true, modalPanelLevel},
      {a.typeDock, false, dockLevel},           {a.typeNotification, false, statusLevel},
      {a.typePopupMenu, false, popUpMenuLevel}, {a.typeDropdownMenu, false, popUpMenuLevel},
      {a.typeCombo, false, popUpMenuLevel},     {a.typeTooltip, false, helpLevel},
      {a.typeDnd, false, draggingLevel},
  };
  bool desktop = false;
  int highest = normalLevel;
  for (const Rule& r : rules) {
    if (!c.has(r.atom, r.state ? c.states : c.types)) continue;
    if (r.level == desktopLevel)
      desktop = true;
    else
      highest = std::max(highest, r.level);
  }
  if (desktop && highest == normalLevel) return desktopLevel;
  // A window that bypasses the window manager without saying what it is sits above every managed
  // one, as pop-up menus do.
  if (c.overrideRedirect && c.types.empty()) return popUpMenuLevel;
  return highest;
}

}  // namespace

std::optional<Json> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) {
  auto clients = xserver::clients();
  if (!clients) return std::nullopt;
  apps::learn(*clients);
  const xserver::Atoms& a = xserver::atoms();
  // Asked for one window, the list holds that window alone, on screen or not.
  const bool one = (options & optionIncludingWindow) != 0;
  Json list = Json::array();
  for (const xserver::Client& c : *clients) {
    if (c.inputOnly) continue;
    if (one && c.window != relativeToWindow) continue;
    const bool onScreen = c.viewable && !c.has(a.stateHidden, c.states);
    if (!one && (options & optionOnScreenOnly) && !onScreen) continue;
    const int layer = level(c);
    if ((options & optionExcludeDesktopElements) && layer == desktopLevel) continue;
    // Built key by key: a braced list would build each pair as an array of two first.
    Json entry = Json::object();
    entry[keyLayer] = layer;
    entry[keyNumber] = c.window;
    Json& bounds = entry[keyBounds] = Json::object();
    bounds["X"] = c.bounds.x;
    bounds["Y"] = c.bounds.y;
    bounds["Width"] = c.bounds.width;
    bounds["Height"] = c.bounds.height;
    entry[keyAlpha] = c.opacity.value_or(1.0);
    entry[keyIsOnscreen] = onScreen;
    if (c.pid) {
      entry[keyOwnerPid] = *c.pid;
      if (auto id = apps::learnt(*c.pid); id && id->name) entry[keyOwnerName] = *id->name;
    }
    if (c.title) entry[keyName] = *c.title;
    list.push_back(std::move(entry));
  }
  return list;
}

int windowLevelForKey(int key) {
  switch (key) {
    case levelKeyFloating:
      return floatingLevel;
    case levelKeyPopUpMenu:
      return popUpMenuLevel;
    default:
      return normalLevel;
  }
}

std::optional<geometry::Rect> rectFromDictionary(const Json& dictionary) {
  if (!dictionary.is_object()) return std::nullopt;
  double v[4];
  const char* keys[4] = {"X", "Y", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    auto it = dictionary.find(keys[i]);
    auto n = it == dictionary.end() ? std::nullopt : json::number(*it);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return geometry::Rect{v[0], v[1], v[2], v[3]};
}

}  // namespace windowserver
