// json::parse by nlohmann/json alone: no libsimdjson.so for the dynamic loader to map and relocate.
#include "platform/foundation/json_reader.h"

namespace json {

std::optional<Json> parse(std::string_view text) { return parsePlain(text); }

}  // namespace json
