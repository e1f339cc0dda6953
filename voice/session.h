// The dictation session: microphone audio into the recognizer, every result into a result line,
// and the end of the run.
#pragma once

#include "platform/audio.h"
#include "platform/speech.h"

#include <optional>
#include <string>

namespace voice {

// The transcript of the utterances already finished, and the audio time they cover.
struct Kept {
  std::string text;
  double until = 0;  // seconds of audio
};

// The text of the result line for `result`, updating `kept` when the result finishes an
// utterance: results that cover audio already kept repeat the kept text; others are written with
// the kept text in front unless they already begin with it.
std::string reportedText(Kept& kept, const speech::Result& result);

class Session {
 public:
  // Audio handed to the recognizer per tap buffer, in frames.
  static constexpr std::uint32_t tapBufferFrames = 1024;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // On the main queue, once both permissions are granted.
  void start(const speech::Recognizer& recognizer);
  // On the main queue: writes the result line; ends the run on a final result.
  void report(const speech::Result& result);
  // On the main queue: no more audio; the run ends at the latest finalResultTimeout later.
  void stop();
  // On the main queue: cancels recognition and exits 0 without another line.
  [[noreturn]] void cancel();

 private:
  audio::Engine engine_;
  speech::RecognitionRequest request_;
  std::optional<speech::Recognizer> recognizer_;
  std::optional<speech::RecognitionTask> task_;
  Kept kept_;
};

}  // namespace voice
