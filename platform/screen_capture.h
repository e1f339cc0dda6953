// ScreenCaptureKit and the screen-capture permission: capturing one window as a stream of samples.
#pragma once

#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/json.h"
#include "platform/serial_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

// An error the framework reports (NSError): its domain and code.
struct Error {
  std::string domain;
  std::int64_t code = 0;
};

// True when this process may capture the screen (CGPreflightScreenCaptureAccess); never asks.
bool preflightScreenCaptureAccess();

// A window that can be captured (SCWindow): its number, the process owning it when known, and its
// frame in points.
struct Window {
  std::uint32_t windowID = 0;
  std::optional<std::int32_t> owningProcessID;
  geometry::Rect frame;
};

// The capturable content (SCShareableContent getShareableContentExcludingDesktopWindows:
// onScreenWindowsOnly:), waiting for its completion: the windows in the system's order, or an
// error.
struct ShareableContent {
  std::optional<Error> error;
  std::vector<Window> windows;
};
ShareableContent shareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly);

// A time value (CMTime): value / timescale seconds.
struct Time {
  std::int64_t value = 0;
  std::int32_t timescale = 0;
};

// The stream's settings (SCStreamConfiguration), with the framework's defaults.
struct Configuration {
  int width = 1920;
  int height = 1080;
  bool showsCursor = true;
  Time minimumFrameInterval;  // zero: as fast as the display
  int queueDepth = 8;
};

// The key of a sample's first attachment dictionary holding its frame status (SCStreamFrameInfo
// status), and the status of a complete frame.
inline constexpr std::string_view frameInfoStatus = "SCStreamFrameInfoStatus";
inline constexpr int frameStatusComplete = 0;

// The implementation's sample (CMSampleBufferRef).
struct SampleRef;

// A handle to one captured sample.
class Sample {
 public:
  explicit Sample(std::shared_ptr<SampleRef> ref) : ref_(std::move(ref)) {}
  // For the implementation only.
  SampleRef& ref() const { return *ref_; }

 private:
  std::shared_ptr<SampleRef> ref_;
};

// The sample's attachments array, not created when missing (CMSampleBufferGetSampleAttachmentsArray
// with false), as a loosely typed value; nothing when the sample has none.
std::optional<Json> sampleAttachments(const Sample& sample);

// The sample's image buffer (CMSampleBufferGetImageBuffer), or nothing.
std::optional<image::PixelBuffer> imageBuffer(const Sample& sample);

// The implementation's stream (SCStream).
struct StreamRef;

using SampleHandler = std::function<void(const Sample&)>;
using StopHandler = std::function<void(const Error&)>;

// A handle to one capture stream; copies share it.
class Stream {
 public:
  explicit Stream(std::shared_ptr<StreamRef> ref) : ref_(std::move(ref)) {}
  // For the implementation only.
  StreamRef& ref() const { return *ref_; }

 private:
  std::shared_ptr<StreamRef> ref_;
};

// A stream of the one window alone, independent of its desktop (SCContentFilter
// initWithDesktopIndependentWindow:, SCStream initWithFilter:configuration:delegate:); `didStop`
// is the delegate's stream:didStopWithError:, called on a thread of the framework's.
Stream makeStream(const Window& window, const Configuration& configuration, StopHandler didStop);

// Adds the screen output (addStreamOutput:type:SCStreamOutputTypeScreen sampleHandlerQueue:error:):
// each sample is handed to `handler` on `queue`. Nothing on success, else the error.
std::optional<Error> addScreenOutput(const Stream& stream, const dispatch::SerialQueue& queue, SampleHandler handler);

// Starts the capture and waits for its completion (startCaptureWithCompletionHandler:). Nothing on
// success, else the error.
std::optional<Error> startCapture(const Stream& stream);

}  // namespace capture
