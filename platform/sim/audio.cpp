// The simulated microphone: its permission and prompt, the input format, the engine and its tap.
#include "platform/audio.h"
#include "platform/sim/permission.h"
#include "platform/sim/speech_world.h"
#include "platform/sim/world.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace audio {
namespace {

constexpr const char* statusNames[] = {"notDetermined", "restricted", "denied", "authorized"};
constexpr int refused = static_cast<int>(Authorization::denied);
// AVAudioFormat refuses channel counts beyond this.
constexpr std::uint32_t maxChannels = 64;
// The most buffers one engine start delivers, whatever the world asks for.
constexpr std::int64_t maxBuffers = 100000;

const Json& audioSection() { return sim::voice::section("audio"); }

bool flag(const char* key) {
  const Json* v = sim::member(audioSection(), key);
  return v && v->is_boolean() && v->get<bool>();
}

// The failures every format and buffer made asks about, read once per world generation: a live
// clip makes one of each.
struct MadeFailures {
  bool built = false;
  std::uint64_t generation = 0;
  bool formatFails = false;
  bool bufferFails = false;
};

// The failures the current world sets. Call with sim::lock() held.
const MadeFailures& madeFailures() {
  static MadeFailures m;
  const std::uint64_t g = sim::generation();
  if (m.built && m.generation == g) return m;
  m.built = true;
  m.generation = g;
  m.formatFails = flag("formatFails");
  m.bufferFails = flag("bufferFails");
  return m;
}

// The permission as the world keeps it, without the check's own count or faults.
Authorization currentStatus() {
  return static_cast<Authorization>(
      sim::permission::status(sim::member(audioSection(), "microphone"), statusNames, refused));
}

}  // namespace

Authorization microphoneStatus() {
  auto guard = sim::lock();
  sim::count("audio.microphoneStatus");
  // A failed check answers the rule's code as the status (by default denied).
  if (auto failed = sim::fault("audio.microphoneStatus", refused)) return static_cast<Authorization>(*failed);
  return currentStatus();
}

void requestMicrophoneAccess(std::function<void(bool)> done) {
  auto guard = sim::lock();
  sim::count("audio.requestMicrophoneAccess");
  if (sim::fault("audio.requestMicrophoneAccess", sim::noCode)) {
    // The system could not ask: no prompt is shown or kept, and access is not granted.
    sim::scheduleBackground(sim::clockNow(), [done] { done(false); });
    return;
  }
  sim::record({{"event", "audio.requestAccess"}});
  const Json& audio = audioSection();
  if (currentStatus() != Authorization::notDetermined) {
    // Already decided: the system answers at once with the kept decision, still on its own thread.
    const bool granted = currentStatus() == Authorization::authorized;
    sim::scheduleBackground(sim::clockNow(), [done, granted] { done(granted); });
    return;
  }
  auto prompt = sim::permission::promptAnswer(sim::member(audio, "microphonePrompt"));
  if (!prompt) return;  // the user never answers
  const bool granted = prompt->answer.is_boolean() && prompt->answer.get<bool>();
  sim::permission::answerAfter(prompt->after, "audio", "microphone", granted ? "authorized" : "denied",
                               [done, granted] { done(granted); });
}

std::optional<Format> makeFormat(CommonFormat common, double sampleRate, std::uint32_t channels, bool interleaved) {
  auto guard = sim::lock();
  if (madeFailures().formatFails || sim::fault("audio.makeFormat", sim::noCode)) return std::nullopt;
  if (common == CommonFormat::other || !(sampleRate > 0) || !std::isfinite(sampleRate) || channels == 0 ||
      channels > maxChannels)
    return std::nullopt;
  return Format{common, sampleRate, channels, interleaved};
}

PCMBuffer::PCMBuffer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::optional<PCMBuffer> PCMBuffer::make(const Format& format, std::uint32_t frameCapacity) {
  {
    auto guard = sim::lock();
    if (madeFailures().bufferFails || sim::fault("audio.makeBuffer", sim::noCode)) return std::nullopt;
  }
  if (frameCapacity == 0 || format.channelCount == 0 || format.channelCount > maxChannels) return std::nullopt;
  auto impl = std::make_shared<Impl>();
  impl->format = format;
  impl->capacity = frameCapacity;
  // Only 16-bit buffers carry samples here: nothing in the simulation reads float audio.
  if (format.commonFormat == CommonFormat::int16)
    impl->samples = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(frameCapacity) * format.channelCount);
  return PCMBuffer(std::move(impl));
}

Format PCMBuffer::format() const { return impl_->format; }
std::uint32_t PCMBuffer::frameCapacity() const { return impl_->capacity; }
std::uint32_t PCMBuffer::frameLength() const { return impl_->length; }
void PCMBuffer::setFrameLength(std::uint32_t frames) { impl_->length = std::min(frames, impl_->capacity); }

std::int16_t* PCMBuffer::int16ChannelData(std::uint32_t channel) const {
  if (!impl_->samples || channel >= impl_->format.channelCount) return nullptr;
  return impl_->samples.get() + static_cast<std::size_t>(channel) * impl_->capacity;
}

struct Engine::Impl {
  std::mutex m;
  bool running = false;
  bool tapInstalled = false;
  bool unprepared = false;  // a failed prepare: the next start fails
  std::uint32_t bufferSize = 0;
  Format tapFormat;
  Tap tap;
};

Engine::Engine() : impl_(std::make_shared<Impl>()) {}

Format Engine::inputFormat(int bus) const {
  auto guard = sim::lock();
  sim::count("audio.inputFormat");
  if (sim::fault("audio.inputFormat", sim::noCode)) return Format{};
  const Json* input = sim::member(audioSection(), "input");
  if (bus != 0 || input == nullptr || !input->is_object()) return Format{};
  Format f;
  f.commonFormat = CommonFormat::float32;
  if (const Json* r = sim::member(*input, "sampleRate"))
    if (auto v = json::number(*r); v && std::isfinite(*v)) f.sampleRate = *v;
  if (const Json* c = sim::member(*input, "channels"))
    if (auto v = json::integral(*c); v && *v >= 0 && *v <= maxChannels) f.channelCount = static_cast<std::uint32_t>(*v);
  return f;
}

void Engine::installTap(int bus, std::uint32_t bufferSize, const Format& format, Tap tap) {
  // Not installed: no buffer reaches the block, whatever the engine captures.
  if (sim::fault("audio.installTap", sim::noCode)) return;
  {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->tapInstalled = true;
    impl_->bufferSize = bufferSize;
    impl_->tapFormat = format;
    impl_->tap = std::move(tap);
  }
  sim::record({{"event", "audio.installTap"},
               {"bus", bus},
               {"bufferSize", bufferSize},
               {"sampleRate", format.sampleRate},
               {"channels", format.channelCount}});
}

void Engine::removeTap(int bus) {
  {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->tapInstalled = false;
    impl_->tap = nullptr;
  }
  sim::record({{"event", "audio.removeTap"}, {"bus", bus}});
}

void Engine::prepare() {
  sim::count("audio.prepare");
  // The engine could not take its resources: nothing is prepared, and its start fails.
  const bool failed = sim::fault("audio.prepare", sim::noCode).has_value();
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->unprepared = failed;
}

bool Engine::start() {
  auto guard = sim::lock();
  bool unprepared = false;
  {
    std::lock_guard<std::mutex> g(impl_->m);
    unprepared = std::exchange(impl_->unprepared, false);
  }
  if (unprepared || flag("engineStartFails") || sim::fault("audio.start", sim::noCode)) {
    sim::record({{"event", "audio.start"}, {"started", false}});
    return false;
  }
  {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->running = true;
  }
  sim::record({{"event", "audio.start"}, {"started", true}});
  std::int64_t buffers = 0;
  if (const Json* b = sim::member(audioSection(), "buffers"))
    if (auto n = json::integral(*b); n && *n > 0) buffers = std::min(*n, maxBuffers);
  if (buffers > 0) {
    // The microphone delivers its buffers on the engine's own thread.
    auto impl = impl_;
    sim::scheduleBackground(sim::clockNow(), [impl, buffers] {
      for (std::int64_t i = 0; i < buffers; ++i) {
        Tap tap;
        Format format;
        std::uint32_t frames = 0;
        {
          std::lock_guard<std::mutex> g(impl->m);
          if (!impl->running || !impl->tapInstalled) return;
          tap = impl->tap;
          format = impl->tapFormat;
          frames = impl->bufferSize;
        }
        auto buffer = PCMBuffer::make(format, frames);
        if (!buffer) return;
        buffer->setFrameLength(frames);
        tap(*buffer);
      }
    });
  }
  return true;
}

void Engine::stop() {
  {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->running = false;
  }
  sim::record({{"event", "audio.stop"}});
}

}  // namespace audio
