// Foundation: the JSON serialiser.
//
// Values are nlohmann::json. Parsing follows the system parser's rules: the whole text must be one
// JSON value, strings must be valid UTF-8, and a key that appears twice keeps its last value.
// Writing refuses what the system serialiser refuses: a NaN or an infinity anywhere, or a string or
// key that is not valid UTF-8.
//
// `parse` has two implementations under these same rules, and each program links exactly one:
// simdjson's by default, nlohmann/json's alone where start-up matters (see platform/CMakeLists.txt).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

using Json = nlohmann::json;

namespace json {

// Deepest nesting accepted by `parse`; deeper text fails to parse instead of exhausting the stack.
inline constexpr std::size_t maxDepth = 512;

// The value the text holds, or nothing when the text is not exactly one JSON value (malformed,
// invalid UTF-8, nested deeper than maxDepth, a number out of range, trailing content).
[[nodiscard]] std::optional<Json> parse(std::string_view text);

// True when `serialize` would succeed: no non-finite number and every string and key valid UTF-8.
bool isValidObject(const Json& value);

// Compact UTF-8 text of the value, or nothing when isValidObject is false.
[[nodiscard]] std::optional<std::string> serialize(const Json& value);

// The number as a 64-bit integer when it is a JSON number with an integral value that fits.
[[nodiscard]] std::optional<std::int64_t> integral(const Json& value);

// The number as a double; nothing for non-numbers (booleans count as absent).
[[nodiscard]] std::optional<double> number(const Json& value);

}  // namespace json
