// AVFoundation: microphone permission, the audio engine's input and its tap, and PCM buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace audio {

// AVAuthorizationStatus for the audio media type: 0 not determined, 1 restricted, 2 denied,
// 3 authorized.
enum class Authorization : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// The current microphone permission of this process.
Authorization microphoneStatus();

// Asks for microphone access (the system prompts when the status is not determined) and calls
// `done` once, on a thread of the system's choosing, with whether access was granted.
void requestMicrophoneAccess(std::function<void(bool granted)> done);

enum class CommonFormat : int { other = 0, float32 = 1, int16 = 3 };

// An audio format as AVAudioFormat gives it. A sample rate of 0 or 0 channels is unusable.
struct Format {
  CommonFormat commonFormat = CommonFormat::other;
  double sampleRate = 0;
  std::uint32_t channelCount = 0;
  bool interleaved = false;
};

// initWithCommonFormat:sampleRate:channels:interleaved:, or nothing when the system refuses the
// combination.
[[nodiscard]] std::optional<Format> makeFormat(CommonFormat common, double sampleRate, std::uint32_t channels,
                                               bool interleaved);

// An AVAudioPCMBuffer: room for `frameCapacity` frames of its format, `frameLength` of them valid.
class PCMBuffer {
 public:
  struct Impl;
  explicit PCMBuffer(std::shared_ptr<Impl> impl);

  // initWithPCMFormat:frameCapacity:, or nothing when the buffer cannot be made (a capacity of 0,
  // memory refused).
  [[nodiscard]] static std::optional<PCMBuffer> make(const Format& format, std::uint32_t frameCapacity);

  Format format() const;
  std::uint32_t frameCapacity() const;
  std::uint32_t frameLength() const;
  // At most frameCapacity; larger values are clamped, as the system does.
  void setFrameLength(std::uint32_t frames);
  // The samples of one channel when the buffer holds 16-bit integers, else nullptr.
  std::int16_t* int16ChannelData(std::uint32_t channel) const;

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// An AVAudioEngine with the microphone as its input node.
class Engine {
 public:
  struct Impl;
  Engine();  // a new engine, not running

  // The input node's output format on `bus` (sample rate 0 and no channels when there is no
  // usable microphone).
  Format inputFormat(int bus) const;

  // installTapOnBus:bufferSize:format:block:. The block runs on the engine's own audio thread with
  // each captured buffer, until the tap is removed or the engine stops.
  using Tap = std::function<void(const PCMBuffer&)>;
  void installTap(int bus, std::uint32_t bufferSize, const Format& format, Tap tap);
  void removeTap(int bus);

  void prepare();
  // startAndReturnError:. False when the engine could not start.
  [[nodiscard]] bool start();
  void stop();

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace audio
