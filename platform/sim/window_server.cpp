// The simulated window server: the world's "windowList" and "windowLevels" keys.
// See docs/world-accessibility.md.
#include "platform/window_server.h"
#include "platform/sim/world.h"

namespace windowserver {
namespace {

// The levels current systems use for the two keys the helpers ask about.
constexpr int floatingLevel = 3;
constexpr int popUpMenuLevel = 101;

}  // namespace

std::optional<Json> copyWindowInfo(std::uint32_t, std::uint32_t) {
  auto guard = sim::lock();
  sim::count("windowServer.copyWindowInfo");
  // The world lists the windows the helpers' query (on screen, no desktop elements) answers.
  const Json* list = sim::member(sim::world(), "windowList");
  if (!list || list->is_null()) return std::nullopt;
  return *list;
}

int windowLevelForKey(int key) {
  auto guard = sim::lock();
  const Json* levels = sim::member(sim::world(), "windowLevels");
  const char* name = key == levelKeyFloating ? "floating" : key == levelKeyPopUpMenu ? "popUpMenu" : nullptr;
  if (name && levels) {
    if (const Json* v = sim::member(*levels, name)) {
      if (auto n = json::integral(*v); n && *n >= INT32_MIN && *n <= INT32_MAX) return static_cast<int>(*n);
    }
  }
  if (key == levelKeyFloating) return floatingLevel;
  if (key == levelKeyPopUpMenu) return popUpMenuLevel;
  return 0;
}

std::optional<geometry::Rect> rectFromDictionary(const Json& dictionary) {
  double v[4];
  const char* keys[4] = {"X", "Y", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    const Json* f = sim::member(dictionary, keys[i]);
    auto n = f ? json::number(*f) : std::nullopt;
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return geometry::Rect{v[0], v[1], v[2], v[3]};
}

}  // namespace windowserver
