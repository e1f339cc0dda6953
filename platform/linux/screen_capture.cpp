// Screen capture on an X11 desktop: a window's rectangle of the screen read through shared memory
// (MIT-SHM), at the stream's frame interval, on a thread of the stream's own with a display
// connection of its own. See docs/linux.md.
#include "platform/screen_capture.h"

#include "platform/linux/capture.h"
#include "platform/linux/x11.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace capture {

struct SampleRef {
  image::PixelBuffer pixels;
};

struct StreamRef : std::enable_shared_from_this<StreamRef> {
  Window window;
  Configuration configuration;
  StopHandler didStop;
  std::optional<dispatch::SerialQueue> queue;
  SampleHandler handler;
  std::atomic<int> pending{0};  // samples handed to the queue and not yet handled
  bool started = false;
};

namespace {

constexpr const char* errorDomain = "org.helpers.capture.x11";
// The stream's errors: no display, no shared memory, no such window, the window is gone.
constexpr std::int64_t errorNoDisplay = 1;
constexpr std::int64_t errorNoSharedMemory = 2;
constexpr std::int64_t errorNoWindow = 3;
constexpr std::int64_t errorWindowGone = 4;
constexpr std::int64_t errorAlreadyStarted = 5;
// Most levels between a window and the root's child holding it.
constexpr int maxDepth = 16;

struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

double seconds(const Time& t) { return t.timescale > 0 ? static_cast<double>(t.value) / t.timescale : 0.0; }

// A display connection and a shared-memory segment for one stream's frames.
class Grabber {
 public:
  Grabber() : c_(xcb_connect(nullptr, nullptr)) {}
  ~Grabber() {
    if (attached_) xcb_shm_detach(c_, seg_);
    if (memory_) ::shmdt(memory_);
    if (id_ >= 0) ::shmctl(id_, IPC_RMID, nullptr);
    xcb_disconnect(c_);
  }
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;

  bool usable() const { return !xcb_connection_has_error(c_); }
  xcb_connection_t* connection() const { return c_; }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

  // The root's child holding the window: the window manager's frame around it, or itself.
  std::optional<xcb_window_t> topLevel(xcb_window_t w) {
    for (int depth = 0; depth < maxDepth; ++depth) {
      Owned<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
      if (!t) return std::nullopt;
      if (t->parent == t->root || t->parent == XCB_WINDOW_NONE) return w;
      w = t->parent;
    }
    return std::nullopt;
  }

  // The window's outer rectangle on the root: nothing once the window is gone.
  std::optional<linuxcapture::Rect> where(xcb_window_t w) {
    Owned<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
    if (!g) return std::nullopt;
    Owned<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root(), 0, 0), nullptr));
    if (!t) return std::nullopt;
    const int border = g->border_width;
    return linuxcapture::Rect{t->dst_x - border, t->dst_y - border, g->width + 2 * border, g->height + 2 * border};
  }

  // The screen's pixels in the rectangle (clipped to the screen), top row first, 4 bytes each.
  std::optional<linuxcapture::Frame> grab(linuxcapture::Rect r) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    r = linuxcapture::clip(r, screen->width_in_pixels, screen->height_in_pixels);
    if (r.width < 1 || r.height < 1) return std::nullopt;
    const std::size_t bytes = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4;
    if (!reserve(bytes)) return std::nullopt;
    Owned<xcb_shm_get_image_reply_t> image(xcb_shm_get_image_reply(
        c_,
        xcb_shm_get_image(c_, root(), static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                          static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
        nullptr));
    if (!image || image->depth < 24 || image->size < bytes) return std::nullopt;
    linuxcapture::Frame f;
    f.width = r.width;
    f.height = r.height;
    f.bgrx.assign(static_cast<const unsigned char*>(memory_), static_cast<const unsigned char*>(memory_) + bytes);
    return f;
  }

 private:
  bool reserve(std::size_t bytes) {
    if (bytes <= size_) return true;
    if (attached_) xcb_shm_detach(c_, seg_);
    if (memory_) ::shmdt(memory_);
    if (id_ >= 0) ::shmctl(id_, IPC_RMID, nullptr);
    attached_ = false;
    memory_ = nullptr;
    size_ = 0;
    id_ = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id_ < 0) return false;
    void* m = ::shmat(id_, nullptr, 0);
    // shmat answers (void*)-1 on failure.
    if (reinterpret_cast<std::intptr_t>(m) == -1) return false;
    memory_ = m;
    seg_ = xcb_generate_id(c_);
    Owned<xcb_generic_error_t> error(
        xcb_request_check(c_, xcb_shm_attach_checked(c_, seg_, static_cast<std::uint32_t>(id_), 0)));
    if (error) return false;
    attached_ = true;
    size_ = bytes;
    return true;
  }

  xcb_connection_t* c_;
  int id_ = -1;
  void* memory_ = nullptr;
  std::size_t size_ = 0;
  xcb_shm_seg_t seg_ = 0;
  bool attached_ = false;
};

void stop(StreamRef& s, std::int64_t code) {
  if (s.didStop) s.didStop(Error{errorDomain, code});
}

// Captures until the window is gone: one frame per interval, none while the queue holds as many
// samples as the configuration's depth.
void run(const std::shared_ptr<StreamRef>& s) {
  Grabber grabber;
  if (!grabber.usable()) return stop(*s, errorNoDisplay);
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds(s->configuration.minimumFrameInterval)));
  auto frame = grabber.topLevel(s->window.windowID);
  if (!frame) return stop(*s, errorWindowGone);
  for (;;) {
    const auto next = std::chrono::steady_clock::now() + interval;
    auto where = grabber.where(*frame);
    if (!where) return stop(*s, errorWindowGone);
    if (s->pending.load() < std::max(1, s->configuration.queueDepth)) {
      if (auto pixels = grabber.grab(*where)) {
        auto sample = std::make_shared<SampleRef>(SampleRef{linuxcapture::pixelBuffer(
            linuxcapture::scaled(std::move(*pixels), s->configuration.width, s->configuration.height))});
        ++s->pending;
        s->queue->async([s, sample] {
          s->handler(Sample(sample));
          --s->pending;
        });
      }
    }
    std::this_thread::sleep_until(next);
  }
}

}  // namespace

bool preflightScreenCaptureAccess() { return xserver::connection() != nullptr; }

ShareableContent shareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly) {
  ShareableContent content;
  auto clients = xserver::clients();
  if (!clients) {
    content.error = Error{errorDomain, errorNoDisplay};
    return content;
  }
  const xserver::Atoms& a = xserver::atoms();
  for (const xserver::Client& c : *clients) {
    if (!c.managed || c.inputOnly) continue;
    if (onScreenWindowsOnly && (!c.viewable || c.has(a.stateHidden, c.states))) continue;
    if (excludingDesktopWindows && c.has(a.typeDesktop, c.types)) continue;
    // The frame is what is captured: the window as it shows, with what the window manager draws.
    content.windows.push_back(Window{c.window, c.pid, c.bounds});
  }
  return content;
}

std::optional<Json> sampleAttachments(const Sample&) {
  // Every sample is a whole frame of the window.
  return Json::array({Json{{std::string(frameInfoStatus), frameStatusComplete}}});
}

std::optional<image::PixelBuffer> imageBuffer(const Sample& sample) { return sample.ref().pixels; }

Stream makeStream(const Window& window, const Configuration& configuration, StopHandler didStop) {
  auto s = std::make_shared<StreamRef>();
  s->window = window;
  s->configuration = configuration;
  s->didStop = std::move(didStop);
  return Stream(std::move(s));
}

std::optional<Error> addScreenOutput(const Stream& stream, const dispatch::SerialQueue& queue, SampleHandler handler) {
  stream.ref().queue.emplace(queue);
  stream.ref().handler = std::move(handler);
  return std::nullopt;
}

std::optional<Error> startCapture(const Stream& stream) {
  StreamRef& s = stream.ref();
  if (s.started) return Error{errorDomain, errorAlreadyStarted};
  if (!s.queue || !s.handler) return Error{errorDomain, errorNoWindow};
  {
    Grabber probe;
    if (!probe.usable()) return Error{errorDomain, errorNoDisplay};
    if (!probe.where(s.window.windowID)) return Error{errorDomain, errorNoWindow};
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(probe.connection(), &xcb_shm_id);
    if (!shm || !shm->present) return Error{errorDomain, errorNoSharedMemory};
  }
  s.started = true;
  // The thread keeps the stream: a stream runs until its window goes or the process ends.
  std::thread([s = s.shared_from_this()] { run(s); }).detach();
  return std::nullopt;
}

}  // namespace capture
