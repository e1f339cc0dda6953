// A fingerprint of a JSON value for fuzz targets that check a value is unchanged without copying
// it: equal values have equal fingerprints, so a changed fingerprint is a changed value.
#pragma once

#include "platform/json.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace fuzz {

inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ULL + (h >> 29); }

// Numbers count by their value, whatever their kind, as equality takes them (1, 1u and 1.0 are
// equal; so are 0 and -0).
inline std::uint64_t fingerprint(const Json& v) {
  std::uint64_t h = static_cast<std::uint64_t>(v.type()) + 1;
  switch (v.type()) {
    case Json::value_t::boolean:
      return mix(h, v.get<bool>() ? 1 : 2);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      double d = v.get<double>();
      if (d == 0) d = 0;
      std::uint64_t bits = 0;
      std::memcpy(&bits, &d, sizeof bits);
      return mix(0x9e3779b97f4a7c15ULL, bits);
    }
    case Json::value_t::string:
      return mix(h, std::hash<std::string_view>{}(v.get_ref<const std::string&>()));
    case Json::value_t::array:
      for (const Json& item : v) h = mix(h, fingerprint(item));
      return mix(h, v.size());
    case Json::value_t::object:
      for (const auto& [key, item] : v.get_ref<const Json::object_t&>())
        h = mix(mix(h, std::hash<std::string_view>{}(key)), fingerprint(item));
      return mix(h, v.size());
    default:
      return h;
  }
}

}  // namespace fuzz
