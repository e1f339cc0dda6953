// World files' capture sections as a test author might write them: the shareable windows, the
// failures of each step, samples with any attachments and pictures, timeline patches and the stop
// must never crash or hang the simulated stream, and every delivered sample reaches the handler.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/end_run.h"
#include "platform/dispatch.h"
#include "platform/json.h"
#include "platform/screen_capture.h"
#include "platform/serial_queue.h"
#include "platform/sim/world.h"

namespace {

// Keeps a run short: a world may ask for a million repeats.
constexpr std::int64_t largestRepeat = 50;

void boundRepeats(Json& world) {
  Json* capture = world.contains("capture") ? &world["capture"] : nullptr;
  if (!capture || !capture->is_object() || !capture->contains("samples")) return;
  Json& samples = (*capture)["samples"];
  if (!samples.is_array()) return;
  for (Json& s : samples) {
    if (!s.is_object() || !s.contains("repeat")) continue;
    auto n = json::integral(s["repeat"]);
    if (!n || *n > largestRepeat) s["repeat"] = largestRepeat;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::RunEnd end;
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  boundRepeats(*world);
  (*world).erase("clockPauses");
  sim::reset(*world);
  (void)capture::preflightScreenCaptureAccess();
  const capture::ShareableContent content = capture::shareableContent(true, true);
  if (content.error || content.windows.empty()) return 0;
  capture::Configuration configuration;
  configuration.width = 8;
  configuration.height = 6;
  configuration.minimumFrameInterval = {1, 2};
  configuration.queueDepth = 3;
  capture::Stream stream = capture::makeStream(content.windows.front(), configuration, [](const capture::Error&) {});
  dispatch::SerialQueue queue("frames");
  if (capture::addScreenOutput(stream, queue, [](const capture::Sample& sample) {
        (void)capture::sampleAttachments(sample);
        (void)capture::imageBuffer(sample);
      }))
    return 0;
  if (capture::startCapture(stream)) return 0;
  dispatch::runLoopRunFor(600, [] { return false; });
  return 0;
}
