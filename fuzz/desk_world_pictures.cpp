// World files' pictures as a test author might write them: rendering them to JPEG, recognising the
// text in the result and walking the windows' accessible text must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desk/window_text.h"
#include "fuzz/end_run.h"
#include "platform/image.h"
#include "platform/json.h"
#include "platform/sim/pictures.h"
#include "platform/sim/world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::RunEnd end;
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  if (!world->contains("trusted")) (*world)["trusted"] = true;
  sim::reset(*world);
  image::Context context;
  if (const Json* images = sim::member(*world, "images"); images && images->is_object()) {
    int width = 1;
    for (const auto& [name, entry] : images->items()) {
      auto jpeg = image::jpegRepresentation(context, sim::pictures::pixelBuffer(name, width, 3),
                                            image::ColorSpace::deviceRgb, 0.65);
      width = width % 17 + 1;
      if (jpeg) (void)desk::frameText(*jpeg);
    }
  }
  if (const Json* list = sim::member(*world, "windowList"); list && list->is_array()) {
    for (const Json& e : *list) {
      const Json* pid = sim::member(e, "kCGWindowOwnerPID");
      const Json* number = sim::member(e, "kCGWindowNumber");
      // Parsed worlds hold integers signed.
      auto p = pid ? json::integral(*pid) : std::nullopt;
      auto n = number ? json::integral(*number) : std::nullopt;
      if (p && n && *p >= INT32_MIN && *p <= INT32_MAX && *n >= 0 && *n <= UINT32_MAX)
        (void)desk::liveText(static_cast<std::int32_t>(*p), static_cast<std::uint32_t>(*n));
    }
  }
  return 0;
}
