#include "platform/json.h"
#include "platform/foundation/json_reader.h"

#include "platform/text.h"

#include <cmath>
#include <limits>

namespace json {
namespace {

bool validStrings(const Json& v, std::size_t depth) {
  if (depth > maxDepth) return false;
  switch (v.type()) {
    case Json::value_t::object:
      for (const auto& [k, item] : v.items()) {
        if (!text::isValidUtf8(k) || !validStrings(item, depth + 1)) return false;
      }
      return true;
    case Json::value_t::array:
      for (const auto& item : v) {
        if (!validStrings(item, depth + 1)) return false;
      }
      return true;
    case Json::value_t::string:
      return text::isValidUtf8(v.get_ref<const std::string&>());
    case Json::value_t::number_float:
      return std::isfinite(v.get<double>());
    case Json::value_t::binary:
    case Json::value_t::discarded:
      return false;
    default:
      return true;
  }
}

struct TooDeep {};

}  // namespace

// nlohmann/json's own reader under the same rules: its lexer refuses invalid UTF-8 and trailing
// content, the callback bounds the depth before the recursion goes deeper, a repeated key keeps its
// last value, and an integer beyond 64 bits becomes a double, as the system parser reads it.
// isValidObject then refuses a number out of double range (1e400 reads as infinity). Its lexer
// takes a U+0000 byte for the end of the text, so text holding one (never valid JSON) is refused
// first, or what follows it would go unread; and it skips a leading byte-order mark, which is not
// part of a JSON value either.
std::optional<Json> parsePlain(std::string_view text) {
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  if (text.find('\0') != std::string_view::npos || text.starts_with(byteOrderMark)) return std::nullopt;
  try {
    Json out = Json::parse(
        text.begin(), text.end(),
        [](int depth, Json::parse_event_t, Json&) {
          if (static_cast<std::size_t>(depth) > maxDepth) throw TooDeep{};
          return true;
        },
        true, false);
    if (!isValidObject(out)) return std::nullopt;
    return out;
  } catch (const Json::exception&) {
    return std::nullopt;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

bool isValidObject(const Json& value) { return validStrings(value, 0); }

std::optional<std::string> serialize(const Json& value) {
  if (!isValidObject(value)) return std::nullopt;
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> integral(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    // 2^63 is the first double past the int64 range.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

}  // namespace json
