#include "desk/maps.h"

#include "desk/launch.h"
#include "desk/screen_lock.h"
#include "platform/text.h"
#include "platform/url.h"

namespace desk {
namespace {

// A place of the route: a non-empty text of at most maxPlace grapheme clusters.
std::optional<std::string> place(const Json& route, const char* key) {
  auto it = route.find(key);
  if (it == route.end()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text.empty() || text::graphemeCount(text) > maxPlace) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> mapsURL(const Json& request) {
  url::Components address{std::string(mapsScheme), std::string(mapsHost), std::string(mapsPath), std::nullopt};
  auto route = request.find("route");
  if (route == request.end()) return url::string(address);
  if (!route->is_object()) return std::nullopt;
  for (const Json& value : *route) {
    if (!value.is_string()) return std::nullopt;
  }
  auto origin = place(*route, "origin");
  auto destination = place(*route, "destination");
  if (!origin || !destination) return std::nullopt;
  address.path = routePath;
  address.queryItems = {{"api", "1"}, {"origin", std::move(*origin)}, {"destination", std::move(*destination)}};
  return url::string(address);
}

std::optional<workspace::App> openMaps(const Json& request) {
  if (screenLocked()) return std::nullopt;
  auto address = mapsURL(request);
  if (!address) return std::nullopt;
  auto chrome = workspace::urlForApplicationWithBundleIdentifier(chromeBundleId);
  if (!chrome) return std::nullopt;
  return launch(*chrome, *address);
}

}  // namespace desk
