#include "platform/json.h"

#include "platform/text.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace json {
namespace {

// simdjson's DOM is converted into our value type; its depth limit protects this recursion.
Json convert(const simdjson::dom::element& e) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::OBJECT: {
      Json out = Json::object();
      for (auto field : simdjson::dom::object(e)) {
        // A repeated key keeps its last value, as the system parser does.
        out[std::string(field.key)] = convert(field.value);
      }
      return out;
    }
    case element_type::ARRAY: {
      Json out = Json::array();
      for (auto item : simdjson::dom::array(e)) out.push_back(convert(item));
      return out;
    }
    case element_type::STRING:
      return Json(std::string(std::string_view(e)));
    case element_type::INT64:
      return Json(std::int64_t(e));
    case element_type::UINT64:
      return Json(std::uint64_t(e));
    case element_type::DOUBLE:
      return Json(double(e));
    case element_type::BOOL:
      return Json(bool(e));
    case element_type::NULL_VALUE:
      return Json(nullptr);
  }
  return Json(nullptr);
}

simdjson::dom::parser& parser() {
  thread_local simdjson::dom::parser p;
  return p;
}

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

// An integer beyond 64 bits is still a number to the system parser (it reads it approximately);
// this rare text takes the slower reader, which turns such integers into doubles.
std::optional<Json> parseWithBigIntegers(std::string_view text) {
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

}  // namespace

std::optional<Json> parse(std::string_view text) {
  auto& p = parser();
  if (text.size() > p.capacity() || p.max_depth() != maxDepth) {
    if (p.allocate(std::max<std::size_t>(text.size(), 4096), maxDepth) != simdjson::SUCCESS)
      return std::nullopt;
  }
  simdjson::dom::element root;
  const auto error = p.parse(text.data(), text.size(), true).get(root);
  if (error == simdjson::NUMBER_ERROR) return parseWithBigIntegers(text);
  if (error != simdjson::SUCCESS) return std::nullopt;
  return convert(root);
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
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
        d >= 9223372036854775808.0)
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
