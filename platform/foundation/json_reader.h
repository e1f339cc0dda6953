// Foundation internals: the readers behind json::parse.
//
// Each program links exactly one json::parse: json_read_simdjson.cpp (the default) or
// json_read_plain.cpp (for a program whose start-up cannot afford libsimdjson.so). Both follow the
// rules json.h states; the plain reader below is also the simdjson one's path for the rare text
// simdjson refuses for a number that neither breaks the grammar nor is beyond a double's range.
#pragma once

#include "platform/json.h"

#include <optional>
#include <string_view>

namespace json {

// nlohmann/json's reader under json::parse's rules.
std::optional<Json> parsePlain(std::string_view text);

}  // namespace json
