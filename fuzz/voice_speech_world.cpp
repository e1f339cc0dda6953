// The speech and audio keys of a world file, as a host app's test suite might write it: any JSON
// is read by the simulated recognizer, microphone and transcriber without a crash or a hang.
#include "fuzz/end_run.h"
#include "platform/audio.h"
#include "platform/dispatch.h"
#include "platform/json.h"
#include "platform/sim/world.h"
#include "platform/speech.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::RunEnd end;
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  sim::reset(std::move(*world));
  (void)speech::authorizationStatus();
  (void)audio::microphoneStatus();
  for (const auto& l : speech::supportedLocales()) {
    if (auto r = speech::Recognizer::make(l)) {
      (void)r->isAvailable();
      (void)r->supportsOnDeviceRecognition();
    }
  }
  if (auto r = speech::Recognizer::make({"en_US"})) {
    // The timeline is played on the virtual clock; the handler only counts what arrives.
    speech::RecognitionRequest request;
    int delivered = 0;
    auto task =
        r->recognitionTask(request, [&](std::optional<speech::Result>, std::optional<speech::Error>) { ++delivered; });
    dispatch::runLoopRunFor(60, [] { return false; });
    request.endAudio();
    dispatch::runLoopRunFor(60, [] { return false; });
    task.cancel();
  }
  audio::Engine engine;
  const audio::Format f = engine.inputFormat(0);
  (void)audio::makeFormat(f.commonFormat, f.sampleRate, f.channelCount, f.interleaved);
  (void)speech::live::transcriberAvailable();
  (void)speech::live::installedLocales();
  if (auto l = speech::live::supportedLocale({"en_US"})) {
    speech::live::Transcriber transcriber(*l);
    speech::live::Analyzer analyzer(transcriber);
    speech::live::InputStream input;
    if (auto format = audio::makeFormat(audio::CommonFormat::int16, 16000, 1, false))
      if (auto buffer = audio::PCMBuffer::make(*format, 4)) input.yield(*buffer);
    input.finish();
    if (!analyzer.start(input)) {
      (void)analyzer.finalizeAndFinishThroughEndOfInput();
      while (std::holds_alternative<speech::live::TranscriptionResult>(transcriber.nextResult())) {
      }
    }
  }
  return 0;
}
