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

std::optional<Json> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) {
  auto guard = sim::lock();
  sim::count("windowServer.copyWindowInfo");
  if (sim::fault("windowServer.copyWindowInfo", sim::noCode)) return std::nullopt;
  const Json& world = sim::world();
  // A query the world fails answers nothing, as when the window server cannot be reached.
  if (const Json* fails = sim::member(world, "windowListFails"); fails && fails->is_array()) {
    for (const Json& o : *fails) {
      if (json::integral(o) == std::optional<std::int64_t>(options)) return std::nullopt;
    }
  }
  const Json* list = sim::member(world, "windowList");
  if (!list || list->is_null()) return std::nullopt;
  // A list that is not a list is handed over as it is, whatever was asked.
  if (!list->is_array()) return *list;
  const bool one = (options & optionIncludingWindow) != 0 && (options & optionOnScreenOnly) == 0;
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(list->size());
  for (const Json& entry : *list) {
    if (!entry.is_object()) {
      // Kept, so that a malformed answer reaches the helper.
      out.push_back(entry);
      continue;
    }
    if (one) {
      const Json* number = sim::member(entry, keyNumber);
      if (number && json::integral(*number) == std::optional<std::int64_t>(relativeToWindow)) out.push_back(entry);
      continue;
    }
    // Windows off screen are listed only when asked for by number.
    const Json* onScreen = sim::member(entry, keyIsOnscreen);
    if ((options & optionOnScreenOnly) != 0 && onScreen && onScreen->is_boolean() && !onScreen->get<bool>()) continue;
    out.push_back(entry);
  }
  return out;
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
