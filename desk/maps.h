// The "openMaps" operation: a place or a route in Google Maps, always in Google Chrome.
#pragma once

#include "platform/json.h"
#include "platform/workspace.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace desk {

inline constexpr std::string_view mapsScheme = "https";
inline constexpr std::string_view mapsHost = "www.google.com";
inline constexpr std::string_view mapsPath = "/maps";
inline constexpr std::string_view routePath = "/maps/dir/";
// The browser that opens the address.
inline constexpr std::string_view chromeBundleId = "com.google.Chrome";
// Longest origin or destination, in grapheme clusters.
inline constexpr std::size_t maxPlace = 120;

// The maps address for the request: the plain maps page without "route", the directions from
// "route"."origin" to "route"."destination" with it. Nothing when "route" is not an object of
// texts, or either place is missing, empty or too long.
std::optional<std::string> mapsURL(const Json& request);

// Chrome's running application after it was asked to open the address, or nothing: a locked
// screen, a malformed route, Chrome not installed, or Chrome not reporting back in time.
std::optional<workspace::App> openMaps(const Json& request);

}  // namespace desk
