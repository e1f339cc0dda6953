// Screen capture from the world's "capture": the permission, the shareable windows, failures at
// each step, and per stream a timeline of samples, world changes and the stop, on the virtual clock.
#include "platform/screen_capture.h"

#include "platform/dispatch.h"
#include "platform/process.h"
#include "platform/sim/pictures.h"
#include "platform/sim/world.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace capture {

// Either part may be missing on its own: null "attachments" leave the first empty, and an "image"
// that is present but not a string leaves the second empty.
struct SampleRef {
  std::optional<Json> attachments;
  std::optional<image::PixelBuffer> image;
};

// What all copies of one Stream share. addScreenOutput must fill `queue` and `handler` before
// startCapture accepts the stream. `m` guards `outstanding`, which is raised on the delivering
// thread and lowered on the stream's queue.
struct StreamRef {
  Window window;
  Configuration configuration;
  StopHandler didStop;
  std::optional<dispatch::SerialQueue> queue;
  SampleHandler handler;
  std::mutex m;
  int outstanding = 0;  // samples queued or being handled
};

namespace {

// Keeps a world's sample repeats within what a test or benchmark could want.
constexpr std::int64_t largestRepeat = 1000000;

// The domain and code of the simulation's capture errors unless the world names others.
constexpr const char* errorDomain = "sim.capture";
constexpr std::int64_t failureCode = 1;

// The pointer leads into the world itself, so hold sim::lock() for as long as it, or anything
// reached through key(), is in use.
const Json* section() { return sim::member(sim::world(), "capture"); }

const Json* key(const char* name) {
  const Json* c = section();
  return c ? sim::member(*c, name) : nullptr;
}

// `true`, or an error object {"domain", "code"}, fails that step. Call with sim::lock() held.
std::optional<Error> failure(const char* name) {
  // Absent, null and false let the step succeed. An error object may be partial: {"code": 7} keeps
  // the default domain and fails with code 7.
  const Json* f = key(name);
  if (!f || f->is_null() || (f->is_boolean() && !f->get<bool>())) return std::nullopt;
  Error e{errorDomain, failureCode};
  if (const Json* d = sim::member(*f, "domain"); d && d->is_string()) e.domain = d->get<std::string>();
  if (const Json* c = sim::member(*f, "code"); c && c->is_number_integer()) e.code = c->get<std::int64_t>();
  return e;
}

std::optional<double> number(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// Gives nothing for a number that does not fit T, rather than wrapping it: as std::uint32_t, both
// -1 and 4294967296 are refused. Unsigned values are compared as unsigned first, because one above
// the signed 64-bit maximum would turn negative in the second half.
template <typename T>
std::optional<T> integer(const Json* v) {
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(u);
  }
  auto i = v->get<std::int64_t>();
  if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(i);
}

// A window needs an ID and a frame of exactly four numbers, in the order x, y, width, height;
// otherwise the entry is skipped. A missing or unfit owner is kept as "no owner" and does not cost
// the window its place.
std::optional<Window> fromOverride(const Json& e) {
  auto id = integer<std::uint32_t>(sim::member(e, "windowID"));
  const Json* f = sim::member(e, "frame");
  if (!id || !f || !f->is_array() || f->size() != 4) return std::nullopt;
  Window w{*id, integer<std::int32_t>(sim::member(e, "owner")), {}};
  auto x = number(&(*f)[0]), y = number(&(*f)[1]), width = number(&(*f)[2]), height = number(&(*f)[3]);
  if (!x || !y || !width || !height) return std::nullopt;
  w.frame = {*x, *y, *width, *height};
  return w;
}

std::optional<Window> fromWindowList(const Json& e, bool onScreenOnly) {
  if (onScreenOnly) {
    // Only an explicit false hides a window; an entry without the key counts as on screen.
    if (const Json* on = sim::member(e, "kCGWindowIsOnscreen"); on && on->is_boolean() && !on->get<bool>())
      return std::nullopt;
  }
  auto id = integer<std::uint32_t>(sim::member(e, "kCGWindowNumber"));
  const Json* b = sim::member(e, "kCGWindowBounds");
  if (!id || !b) return std::nullopt;
  auto x = number(sim::member(*b, "X")), y = number(sim::member(*b, "Y"));
  auto width = number(sim::member(*b, "Width")), height = number(sim::member(*b, "Height"));
  if (!x || !y || !width || !height) return std::nullopt;
  return Window{*id, integer<std::int32_t>(sim::member(e, "kCGWindowOwnerPID")), {*x, *y, *width, *height}};
}

// A sample's entry is shared by all its repeats: a long timeline costs a time per delivery, not
// a copy of the entry.
struct Planned {
  // Seconds from the start of the stream, not a time on the virtual clock; startCapture adds its
  // own start time.
  double at = 0;
  std::shared_ptr<const Json> sample;
};

// The scripted samples, repeats expanded, in time order, delivered no closer together than the
// minimum frame interval: samples due while delivery is held are coalesced into the latest one.
std::vector<Planned> plan(const Json* samples, double interval, std::uint64_t& coalesced) {
  std::vector<Planned> scripted;
  if (samples && samples->is_array()) {
    for (const Json& s : *samples) {
      if (!s.is_object()) continue;
      const auto shared = std::make_shared<const Json>(s);
      const double at = sim::seconds(sim::member(s, "at"), 0);
      auto repeat = integer<std::int64_t>(sim::member(s, "repeat")).value_or(1);
      // A repeat of 0 or less drops the sample. With "at" 1, "every" 0.5 and "repeat" 3, the loop
      // below plans deliveries at 1, 1.5 and 2.
      repeat = std::clamp<std::int64_t>(repeat, 0, largestRepeat);
      const double every = sim::seconds(sim::member(s, "every"), 0);
      for (std::int64_t i = 0; i < repeat; ++i) scripted.push_back({at + static_cast<double>(i) * every, shared});
    }
  }
  // The sort must be stable: samples due at the same time keep their scripted order, and the last
  // of them is the one that survives coalescing.
  std::stable_sort(scripted.begin(), scripted.end(), [](const Planned& a, const Planned& b) { return a.at < b.at; });
  std::vector<Planned> out;
  double last = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < scripted.size();) {
    // Example with an interval of 0.1 and samples at 0, 0.03, 0.06 and 0.25. The first goes out at
    // 0. The second is held until 0.1, by when the third is due as well, so the third goes out at
    // 0.1 and one sample is counted as coalesced. The last goes out at 0.25, its own time. With an
    // interval of 0, samples due at the same moment still collapse into one.
    const double t = std::max(scripted[i].at, last + interval);
    std::size_t j = i;
    while (j + 1 < scripted.size() && scripted[j + 1].at <= t) ++j;
    coalesced += j - i;
    out.push_back({t, std::move(scripted[j].sample)});
    last = t;
    i = j + 1;
  }
  return out;
}

// Runs at a sample's planned time. It claims a place in the stream's queue, builds the sample, and
// leaves the handler call to the stream's own serial queue.
void deliver(const Stream& held, const Json& sample) {
  StreamRef* stream = &held.ref();
  {
    std::lock_guard<std::mutex> g(stream->m);
    // With a depth of 3, a fourth sample is dropped while three are still queued or being handled.
    // A depth below 1 counts as 1, since otherwise no sample could ever get through.
    if (stream->outstanding >= std::max(stream->configuration.queueDepth, 1)) {
      sim::count("capture.dropped");
      return;
    }
    ++stream->outstanding;
  }
  sim::count("capture.sample");
  auto ref = std::make_shared<SampleRef>();
  // "attachments" replaces the default wholesale, and null means a sample without any. Without the
  // key, the sample carries just a frame status: its "status", or 0.
  if (const Json* a = sim::member(sample, "attachments")) {
    if (!a->is_null()) ref->attachments = *a;
  } else {
    Json status = 0;
    if (const Json* s = sim::member(sample, "status")) status = *s;
    ref->attachments = Json::array({{{std::string(frameInfoStatus), status}}});
  }
  // An absent image still yields a buffer. The pixels are painted now, not when the stream starts,
  // so a timeline patch to the world's images shows in later samples.
  const Json* picture = sim::member(sample, "image");
  if (!picture || picture->is_string()) {
    ref->image = sim::pictures::pixelBuffer(picture ? picture->get<std::string>() : std::string(),
                                            stream->configuration.width, stream->configuration.height);
  }
  // The captured stream keeps its state alive until the handler has run. The place is given back
  // only after the handler returns, so a slow handler causes drops.
  stream->queue->async([held, ref] {
    StreamRef* stream = &held.ref();
    stream->handler(Sample(ref));
    std::lock_guard<std::mutex> g(stream->m);
    --stream->outstanding;
  });
}

// A stream's counts are saved once, as the process ends, instead of rewriting the world file for
// every sample. The world is saved as the timeline left it.
void recordCountsAtExit() {
  auto guard = sim::lock();
  sim::record({{"event", "capture.counts"}, {"counts", sim::countsObject()}});
}

}  // namespace

bool preflightScreenCaptureAccess() {
  auto guard = sim::lock();
  sim::count("capture.preflight");
  if (sim::fault("capture.preflightScreenCaptureAccess", sim::noCode)) return false;
  const Json* p = key("permitted");
  // Permission must be granted explicitly: an absent or non-boolean "permitted" reads as refused.
  return p && p->is_boolean() && p->get<bool>();
}

ShareableContent shareableContent(bool, bool onScreenWindowsOnly) {
  auto guard = sim::lock();
  sim::count("capture.content");
  if (const Json* hangs = key("contentHangs"); hangs && hangs->is_boolean() && hangs->get<bool>()) {
    // The completion never comes: the start waits for good, as when the system never answers.
    guard.unlock();
    // The world's lock is released before this wait; otherwise every other thread that needs the
    // world would hang too.
    dispatch::Semaphore never;
    (void)never.wait(-1);
  }
  if (auto code = sim::fault("capture.shareableContent", failureCode)) return {Error{errorDomain, *code}, {}};
  if (auto e = failure("contentFails")) return {std::move(e), {}};
  ShareableContent content;
  // An array here replaces the window list even when it is empty, and its windows are returned
  // whatever `onScreenWindowsOnly` says.
  if (const Json* o = key("windows"); o && o->is_array()) {
    for (const Json& e : *o)
      if (auto w = fromOverride(e)) content.windows.push_back(*w);
    return content;
  }
  if (const Json* list = sim::member(sim::world(), "windowList"); list && list->is_array()) {
    for (const Json& e : *list)
      if (auto w = fromWindowList(e, onScreenWindowsOnly)) content.windows.push_back(*w);
  }
  return content;
}

std::optional<Json> sampleAttachments(const Sample& sample) {
  if (sim::fault("capture.sampleAttachments", sim::noCode)) return std::nullopt;
  return sample.ref().attachments;
}

std::optional<image::PixelBuffer> imageBuffer(const Sample& sample) {
  if (sim::fault("capture.imageBuffer", sim::noCode)) return std::nullopt;
  return sample.ref().image;
}

Stream makeStream(const Window& window, const Configuration& configuration, StopHandler didStop) {
  auto ref = std::make_shared<StreamRef>();
  ref->window = window;
  ref->configuration = configuration;
  ref->didStop = std::move(didStop);
  return Stream(std::move(ref));
}

std::optional<Error> addScreenOutput(const Stream& stream, const dispatch::SerialQueue& queue, SampleHandler handler) {
  {
    auto guard = sim::lock();
    if (auto code = sim::fault("capture.addScreenOutput", failureCode)) return Error{errorDomain, *code};
    if (auto e = failure("addOutputFails")) return e;
  }
  // Set only once both failure checks have passed, so a failed call leaves the stream's earlier
  // output, or its lack of one, as it was.
  stream.ref().queue = queue;
  stream.ref().handler = std::move(handler);
  return std::nullopt;
}

std::optional<Error> startCapture(const Stream& stream) {
  auto guard = sim::lock();
  if (auto code = sim::fault("capture.startCapture", failureCode)) return Error{errorDomain, *code};
  if (auto e = failure("startFails")) return e;
  StreamRef& s = stream.ref();
  // Checked before the start is recorded, so a stream without an output leaves no "capture.start"
  // event.
  if (!s.queue || !s.handler) return Error{"sim.capture", 2};
  const Configuration& c = s.configuration;
  sim::record({{"event", "capture.start"},
               {"windowID", s.window.windowID},
               {"width", c.width},
               {"height", c.height},
               {"showsCursor", c.showsCursor},
               {"minimumFrameInterval", {c.minimumFrameInterval.value, c.minimumFrameInterval.timescale}},
               {"queueDepth", c.queueDepth},
               {"queue", s.queue->label()}});
  static std::once_flag registered;
  // Several streams, or several starts, still register one exit record, because the counts belong
  // to the whole process.
  std::call_once(registered, [] { (void)process::atExit(&recordCountsAtExit); });
  const double start = sim::clockNow();
  // A value of 1 with a timescale of 10 means 0.1 seconds. A timescale of 0 or less sets no
  // minimum and avoids a division by zero.
  const double interval = c.minimumFrameInterval.timescale > 0
                              ? static_cast<double>(c.minimumFrameInterval.value) / c.minimumFrameInterval.timescale
                              : 0;
  std::uint64_t coalesced = 0;
  // The whole sample timeline is fixed here, so a later patch to "samples" does not alter a stream
  // that is already running.
  auto planned = plan(key("samples"), std::max(interval, 0.0), coalesced);
  if (coalesced) sim::count("capture.coalesced", coalesced);
  const Stream& held = stream;  // each scheduled step captures its own copy
  for (Planned& p : planned)
    sim::scheduleBackground(start + p.at, [held, sample = std::move(p.sample)] { deliver(held, *sample); });
  if (const Json* timeline = key("timeline"); timeline && timeline->is_array()) {
    for (const Json& change : *timeline) {
      const Json* patch = sim::member(change, "patch");
      if (!patch || !patch->is_array()) continue;
      // The operations are copied because the timeline is part of the world, which a patch
      // replaces before later changes come due.
      sim::scheduleBackground(start + sim::seconds(sim::member(change, "at"), 0), [ops = *patch] {
        auto g = sim::lock();
        try {
          // patch() returns a new document, so an operation that throws leaves the world
          // untouched, with none of the earlier operations applied. After a success, pointers
          // previously taken into the world no longer hold.
          sim::world() = sim::world().patch(ops);
        } catch (const Json::exception&) {
          sim::count("capture.patchFailed");
          return;
        }
        sim::changed();
        sim::count("capture.patched");
      });
    }
  }
  if (const Json* stop = key("stop"); stop && stop->is_object()) {
    // Code 3 stands unless the world's "error" names another, so a "stop" with just a time still
    // reports an error to didStop.
    Error e{"sim.capture", 3};
    if (const Json* err = sim::member(*stop, "error")) {
      if (const Json* d = sim::member(*err, "domain"); d && d->is_string()) e.domain = d->get<std::string>();
      if (const Json* code = sim::member(*err, "code"); code && code->is_number_integer())
        e.code = code->get<std::int64_t>();
    }
    sim::scheduleBackground(start + sim::seconds(sim::member(*stop, "at"), 0), [held, e] { held.ref().didStop(e); });
  }
  return std::nullopt;
}

}  // namespace capture
