// json::parse by simdjson: its DOM, converted into our value type.
#include "platform/foundation/json_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace json {
namespace {

// simdjson's DOM is converted into our value type; its depth limit protects this recursion.
Json convert(const simdjson::dom::element& e) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::OBJECT: {
      Json out = Json::object();
      auto& members = out.get_ref<Json::object_t&>();
      // A repeated key keeps its last value, as the system parser does.
      for (auto field : simdjson::dom::object(e))
        members.insert_or_assign(std::string(field.key), convert(field.value));
      return out;
    }
    case element_type::ARRAY: {
      // The entries are counted already: the array is made at its size.
      const simdjson::dom::array items(e);
      Json out = Json::array();
      auto& entries = out.get_ref<Json::array_t&>();
      entries.reserve(items.size());
      for (auto item : items) entries.push_back(convert(item));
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

// What the numbers of a text simdjson refused are, outside its strings.
enum class Numbers {
  malformed,     // one breaks the JSON grammar or runs into what cannot follow a number
  beyondRange,   // one is beyond a double's range, as the plain reader reads it
  beyond64Bits,  // some are integers beyond 64 bits, each written in `decimals` as a decimal
  otherwise,     // none of these: one the plain reader must judge
};

// Whether an integer's digits (a '-' before them when negative), well formed, fit in 64 bits: an
// int64 when negative, a uint64 otherwise, as both readers hold integers.
bool fits64Bits(std::string_view integer) {
  const bool negative = integer.front() == '-';
  const std::string_view digits = negative ? integer.substr(1) : integer;
  const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

// Whether the plain reader reads the number, well formed, as beyond a double's range: it converts
// the text with strtod, the locale's decimal point written for the full stop, as this does.
bool beyondRange(std::string_view number) {
  std::string text(number);
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  if (const char point = *std::localeconv()->decimal_point; point != '.')
    std::replace(text.begin(), text.end(), '.', point);
  return std::isinf(std::strtod(text.c_str(), nullptr));
}

// Reads the numbers of the text outside its strings. In a JSON text every '-' or digit outside a
// string begins a number, so for any JSON text this finds nothing malformed; a text it is unsure of
// is left to the plain reader. A number beyond a double's range refuses any text: the plain reader
// refuses it where it reads it as a value, and the text elsewhere. When integers beyond 64 bits are
// found, `decimals` is the text with
// ".0" after each of them: the same numbers, now of a kind simdjson reads (as the double nearest
// each, as the plain reader reads such an integer), and everything else as it was.
Numbers readNumbers(std::string_view text, std::string& decimals) {
  const std::size_t n = text.size();
  const auto digitAt = [&](std::size_t i) { return i < n && isDigit(text[i]); };
  std::size_t copied = 0;  // the text up to here is in `decimals`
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
    const std::size_t begin = i;
    bool integral = true;
    bool exponent = false;
    if (c == '-') ++i;
    if (!digitAt(i)) return Numbers::malformed;
    if (text[i++] == '0') {
      if (digitAt(i)) return Numbers::malformed;
    } else {
      while (digitAt(i)) ++i;
    }
    if (i < n && text[i] == '.') {
      integral = false;
      if (!digitAt(++i)) return Numbers::malformed;
      while (digitAt(i)) ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
      integral = false;
      exponent = true;
      if (++i < n && (text[i] == '+' || text[i] == '-')) ++i;
      if (!digitAt(i)) return Numbers::malformed;
      while (digitAt(i)) ++i;
    }
    if (i < n) {
      const char next = text[i];
      if (!(next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == ',' || next == ']' || next == '}'))
        return Numbers::malformed;
    }
    // Without an exponent, a number of up to 308 digits before its point is below 1e308.
    constexpr std::size_t withinRange = 308;
    if ((exponent || i - begin > withinRange) && beyondRange(text.substr(begin, i - begin)))
      return Numbers::beyondRange;
    if (integral && !fits64Bits(text.substr(begin, i - begin))) {
      decimals.append(text.substr(copied, i - copied)).append(".0");
      copied = i;
    }
  }
  if (copied == 0) return Numbers::otherwise;
  decimals.append(text.substr(copied));
  return Numbers::beyond64Bits;
}

simdjson::dom::parser& parser() {
  thread_local simdjson::dom::parser p;
  return p;
}

// simdjson's reading of the text into `root`, its parser grown for the text first when needed.
simdjson::error_code read(std::string_view text, simdjson::dom::element& root) {
  auto& p = parser();
  // simdjson counts the document itself as a level: maxDepth nested values need one more.
  constexpr std::size_t depth = maxDepth + 1;
  if (text.size() > p.capacity() || p.max_depth() != depth) {
    if (p.allocate(std::max<std::size_t>(text.size(), 4096), depth) != simdjson::SUCCESS) return simdjson::MEMALLOC;
  }
  return p.parse(text.data(), text.size(), true).get(root);
}

}  // namespace

std::optional<Json> parse(std::string_view text) {
  simdjson::dom::element root;
  const auto error = read(text, root);
  // An integer beyond 64 bits is still a number to the system parser (it reads it approximately).
  // A number simdjson refuses because it is malformed, or because it is beyond a double's range,
  // refuses the text at once, without a second reading. Integers beyond 64 bits, the common case,
  // are read again by simdjson as the same numbers written as decimals. The decimals differ from
  // the text in those numbers only, so where simdjson refuses them for anything but a number (it
  // stopped at the first number before, and had not yet read what follows: a bracket missing, a
  // character where none belongs), the text is refused as well. A number it still refuses then, as
  // any other such rare text, takes the plain reader.
  if (error == simdjson::NUMBER_ERROR) {
    std::string decimals;
    const Numbers numbers = readNumbers(text, decimals);
    if (numbers == Numbers::malformed || numbers == Numbers::beyondRange) return std::nullopt;
    if (numbers == Numbers::beyond64Bits) {
      const auto again = read(decimals, root);
      if (again == simdjson::SUCCESS) return convert(root);
      if (again != simdjson::NUMBER_ERROR && again != simdjson::MEMALLOC) return std::nullopt;
    }
    return parsePlain(text);
  }
  if (error != simdjson::SUCCESS) return std::nullopt;
  return convert(root);
}

}  // namespace json
