// The live window stream: find the window, capture it alone, and turn each captured sample into at
// most one frame line. Every per-sample step runs on the "frames" queue, one sample at a time.
#include "desk/live_window.h"

#include "desk/live_frame.h"
#include "desk/screen_lock.h"
#include "desk/state.h"
#include "platform/process.h"
#include "platform/screen_capture.h"
#include "platform/serial_queue.h"

#include <optional>
#include <string>
#include <utility>

namespace desk {

namespace {

// At most two frames a second.
constexpr capture::Time minimumFrameInterval{1, 2};
constexpr int captureQueueDepth = 3;
constexpr const char* framesQueueLabel = "frames";

// One per process, alive until it exits: samples may arrive on the queue while it ends.
struct LiveWindow {
  FrameState frame;
  std::optional<capture::Stream> stream;
  std::optional<dispatch::SerialQueue> queue;
};

LiveWindow& live() {
  static auto* l = new LiveWindow;
  return *l;
}

// A complete frame's status: the first attachment dictionary's frame status, the integer 0.
bool complete(const capture::Sample& sample) {
  auto attachments = capture::sampleAttachments(sample);
  if (!attachments || !attachments->is_array() || attachments->empty()) return false;
  for (const Json& a : *attachments)
    if (!a.is_object()) return false;
  const Json& first = attachments->front();
  auto status = first.find(capture::frameInfoStatus);
  if (status == first.end() || !status->is_number_integer()) return false;
  return status->get<std::int64_t>() == capture::frameStatusComplete;
}

FrameOutcome handle(LiveWindow& l, const capture::Sample& sample) {
  if (screenLocked()) return FrameOutcome::end;
  if (!complete(sample)) return FrameOutcome::ignored;
  auto pixels = capture::imageBuffer(sample);
  if (!pixels) return FrameOutcome::ignored;
  return handleFrame(l.frame, *pixels);
}

}  // namespace

bool startLiveWindow(std::int32_t pid, std::uint32_t windowId) {
  LiveWindow& l = live();
  if (screenLocked()) return false;
  if (!capture::preflightScreenCaptureAccess() || pid == ownPid()) return false;
  capture::ShareableContent content = capture::shareableContent(true, true);
  if (content.error || content.windows.empty()) return false;
  const capture::Window* window = nullptr;
  for (const capture::Window& w : content.windows) {
    if (w.windowID == windowId && w.owningProcessID && *w.owningProcessID == pid) {
      window = &w;
      break;
    }
  }
  if (!window) return false;
  l.frame.target = Target{pid, windowId};

  const CaptureSize size = captureSize(geometry::width(window->frame), geometry::height(window->frame));
  capture::Configuration configuration;
  configuration.width = size.width;
  configuration.height = size.height;
  configuration.showsCursor = false;
  configuration.minimumFrameInterval = minimumFrameInterval;
  configuration.queueDepth = captureQueueDepth;
  l.stream = capture::makeStream(*window, configuration, [](const capture::Error&) { process::exitProcess(0); });
  l.queue.emplace(framesQueueLabel);
  if (capture::addScreenOutput(*l.stream, *l.queue, [&l](const capture::Sample& sample) {
        if (handle(l, sample) == FrameOutcome::end) process::exitProcess(0);
      }))
    return false;
  return !capture::startCapture(*l.stream);
}

}  // namespace desk
