// "openMaps" requests as the host app might write them: any route. A directions address must
// decode, as a web server reads a query, to exactly the three items built from the route.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/maps.h"
#include "platform/json.h"

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which formDecoded takes
// as "not an escape".
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes in a single pass, so a '+' that came from "%2B" (2 * 16 + 11 = 43) is not turned into a
// space afterwards. A '%' without two hex digits after it, as in "%4" at the end, is kept
// literally.
std::string formDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits on '&' and the first '=' before decoding, so an encoded separator stays inside its value.
// Order and duplicates are kept, and an empty query gives one pair of empty strings.
std::vector<std::pair<std::string, std::string>> items(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  while (true) {
    const auto amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    const auto eq = item.find('=');
    out.emplace_back(formDecoded(item.substr(0, eq)),
                     eq == std::string_view::npos ? std::string() : formDecoded(item.substr(eq + 1)));
    // Must come before the removal: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto request = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!request || !request->is_object()) return 0;
  auto address = desk::mapsURL(*request);
  if (!address) return 0;
  const std::string plain = "https://www.google.com/maps";
  const std::string directions = "https://www.google.com/maps/dir/?";
  if (!request->contains("route")) {
    if (*address != plain) std::abort();
    return 0;
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (address->rfind(directions, 0) != 0) std::abort();
  const Json& route = (*request)["route"];
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"api", "1"}, {"origin", route["origin"]}, {"destination", route["destination"]}};
  // Comparing whole vectors also catches an extra, missing or reordered item, such as one made by
  // an unescaped '&' in the origin.
  if (items(std::string_view(*address).substr(directions.size())) != expected) std::abort();
  return 0;
}
