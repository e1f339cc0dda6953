// World files' location keys as a test author might write them: any service states, permissions,
// prompts, position batches and failures. "access" and "current" over them never crash or hang
// (their waits pass on the simulated clock) and answer true, a location record with finite
// numbers, or one of their error codes.
#include "pim/frame.h"
#include "platform/sim/world.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

Json expectAnswer(Json answer) {
  if (!answer.is_object() || answer.size() != 1) std::abort();
  if (auto error = answer.find("error"); error != answer.end()) {
    if (*error != "denied" && *error != "failed") std::abort();
  }
  return answer;
}

bool finite(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::reset(Json::object());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  sim::reset(std::move(*world));
  static const std::vector<std::string_view> access{"location", "access"};
  static const std::vector<std::string_view> current{"location", "current"};
  const auto noInput = [] { return std::optional<std::string>("{}"); };
  if (const Json a = expectAnswer(pim::run(access, noInput)); a.contains("ok") && a["ok"] != true) std::abort();
  const Json c = expectAnswer(pim::run(current, noInput));
  if (c.contains("ok")) {
    const Json& r = c["ok"];
    if (!finite(r.at("latitude")) || !finite(r.at("longitude")) || !r.at("capturedAt").is_string()) std::abort();
    if (r.contains("accuracyMeters") && !(finite(r["accuracyMeters"]) && r["accuracyMeters"].get<double>() > 0))
      std::abort();
  }
  sim::reset(Json::object());
  return 0;
}
