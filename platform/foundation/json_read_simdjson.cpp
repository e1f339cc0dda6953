// json::parse by simdjson: its DOM, converted into our value type.
#include "platform/foundation/json_reader.h"

#include <simdjson.h>

#include <algorithm>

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

}  // namespace

std::optional<Json> parse(std::string_view text) {
  auto& p = parser();
  // simdjson counts the document itself as a level: maxDepth nested values need one more.
  constexpr std::size_t depth = maxDepth + 1;
  if (text.size() > p.capacity() || p.max_depth() != depth) {
    if (p.allocate(std::max<std::size_t>(text.size(), 4096), depth) != simdjson::SUCCESS) return std::nullopt;
  }
  simdjson::dom::element root;
  const auto error = p.parse(text.data(), text.size(), true).get(root);
  // An integer beyond 64 bits is still a number to the system parser (it reads it approximately):
  // this rare text takes the plain reader, which turns such integers into doubles.
  if (error == simdjson::NUMBER_ERROR) return parsePlain(text);
  if (error != simdjson::SUCCESS) return std::nullopt;
  return convert(root);
}

}  // namespace json
