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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the text holds, outside its strings, a number that breaks the JSON grammar or runs into
// what cannot follow a number ("100w", "1.", "01", "-"). Such a text is no JSON to either reader.
// In a JSON text every '-' or digit outside a string begins a number, so for any JSON text this
// finds nothing; a text it is unsure of is left to the plain reader.
bool holdsMalformedNumber(std::string_view text) {
  const std::size_t n = text.size();
  const auto digitAt = [&](std::size_t i) { return i < n && isDigit(text[i]); };
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < n && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c != '-' && !isDigit(c)) {
      ++i;
      continue;
    }
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    if (c == '-') ++i;
    if (!digitAt(i)) return true;
    if (text[i++] == '0') {
      if (digitAt(i)) return true;
    } else {
      while (digitAt(i)) ++i;
    }
    if (i < n && text[i] == '.') {
      if (!digitAt(++i)) return true;
      while (digitAt(i)) ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
      if (++i < n && (text[i] == '+' || text[i] == '-')) ++i;
      if (!digitAt(i)) return true;
      while (digitAt(i)) ++i;
    }
    if (i < n) {
      const char next = text[i];
      if (!(next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == ',' || next == ']' || next == '}'))
        return true;
    }
  }
  return false;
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
  // An integer beyond 64 bits, or a number beyond a double's range, is still a number to the
  // system parser (it reads it approximately): such a rare text takes the plain reader, which reads
  // them so. A number simdjson refuses because it is malformed refuses the text at once, without a
  // second reading.
  if (error == simdjson::NUMBER_ERROR) {
    if (holdsMalformedNumber(text)) return std::nullopt;
    return parsePlain(text);
  }
  if (error != simdjson::SUCCESS) return std::nullopt;
  return convert(root);
}

}  // namespace json
