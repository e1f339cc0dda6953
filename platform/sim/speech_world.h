// The simulated speech and audio areas: how they read their world keys ("locale", "speech",
// "audio", "transcriber"; see docs/world-voice.md), and the simulated objects they share.
#pragma once

#include "platform/audio.h"
#include "platform/json.h"
#include "platform/sim/world.h"
#include "platform/speech.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim::voice {

using sim::seconds;

// A speech error given as {"domain": text, "code": integer}; `true` gives a generic error.
std::optional<speech::Error> error(const Json* value);

// One delivery of the recognition timeline: a result, an error, both or neither, `at` seconds
// after the task starts (or after the end of the audio).
struct Delivery {
  double at = 0;
  std::optional<speech::Result> result;
  std::optional<speech::Error> error;
};
std::optional<Delivery> delivery(const Json& entry);
std::vector<Delivery> deliveries(const Json* list);

// A recognizer locale entry of "speech.locales".
struct RecognizerLocale {
  std::string identifier;
  bool available = true;
  bool onDevice = false;
  bool initFails = false;
};
std::vector<RecognizerLocale> recognizerLocales(const Json& speechSection);

// The world's top-level object `key`, or an empty object. Call with sim::lock() held.
const Json& section(const char* key);

}  // namespace sim::voice

// The simulated PCM buffer: its samples, when it holds 16-bit integers.
struct audio::PCMBuffer::Impl {
  Format format;
  std::uint32_t capacity = 0;
  std::uint32_t length = 0;
  // capacity * channels, channel after channel, made zero at once (element by element, an
  // instrumented build compares each step of the fill); none unless the buffer holds 16-bit audio.
  std::unique_ptr<std::int16_t[]> samples;
};
