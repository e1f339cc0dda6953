#include "platform/json.h"
#include "platform/foundation/json_reader.h"

#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// True when one of the eight bytes is a control character, a quotation mark, a reverse solidus or
// not ASCII: the bytes a string's text does not copy as they are (or must check). May also answer
// true for a plain byte after one of those; never false for one.
bool anySpecial(std::uint64_t bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v; };
  const std::uint64_t below = (bytes - ones * 0x20) & ~bytes;
  return ((bytes | below | hasZero(bytes ^ (ones * '"')) | hasZero(bytes ^ (ones * '\\'))) & highs) != 0;
}

// Appends the text nlohmann/json's dump(-1) writes for a string (ensure_ascii off): the seven short
// escapes, \u00XX for the other control characters, every other byte as it is; false when the
// string is not valid UTF-8 (then `out` holds part of it). Runs of plain bytes are appended whole,
// eight bytes checked at a time.
bool appendString(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;
  bool ascii = true;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= sizeof(std::uint64_t)) {
      std::uint64_t bytes = 0;
      std::memcpy(&bytes, s.data() + i, sizeof bytes);
      if (!anySpecial(bytes)) {
        i += sizeof bytes;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c >= 0x80) {
      ascii = false;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + plain, i - 1 - plain);
    plain = i;
    out += '\\';
    switch (c) {
      case '\b':
        out += 'b';
        break;
      case '\t':
        out += 't';
        break;
      case '\n':
        out += 'n';
        break;
      case '\f':
        out += 'f';
        break;
      case '\r':
        out += 'r';
        break;
      case '"':
      case '\\':
        out += static_cast<char>(c);
        break;
      default:
        out += "u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
        break;
    }
  }
  if (!ascii && !text::isValidUtf8(s)) return false;
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
  return true;
}

// Writes the value as nlohmann/json's dump(-1) does, byte for byte; false where isValidObject is
// false (then `out` holds part of the text). One walk, without the serializer's per-byte decoding:
// a command's answer of 50 records cost more to write than to read from its store.
bool write(std::string& out, const Json& v, std::size_t depth) {
  if (depth > maxDepth) return false;
  switch (v.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.get_ref<const Json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        if (!appendString(out, key)) return false;
        out += ':';
        if (!write(out, item, depth + 1)) return false;
      }
      out += '}';
      return true;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v.get_ref<const Json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        if (!write(out, item, depth + 1)) return false;
      }
      out += ']';
      return true;
    }
    case Json::value_t::string:
      return appendString(out, v.get_ref<const std::string&>());
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return true;
    case Json::value_t::null:
      out += "null";
      return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      char digits[24];
      const auto end = v.is_number_unsigned() ? std::to_chars(digits, digits + sizeof digits, v.get<std::uint64_t>())
                                              : std::to_chars(digits, digits + sizeof digits, v.get<std::int64_t>());
      out.append(digits, end.ptr);
      return true;
    }
    case Json::value_t::number_float:
      // The shortest text that reads back as the same double, as nlohmann/json writes it.
      if (!std::isfinite(v.get<double>())) return false;
      out += v.dump();
      return true;
    case Json::value_t::binary:
    case Json::value_t::discarded:
      return false;
  }
  return false;
}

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
  std::string out;
  if (!write(out, value, 0)) return std::nullopt;
  return out;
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
