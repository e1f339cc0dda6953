// Speech: the speech recognizer with its permission, requests, tasks and results, and the
// on-device speech analyser and transcriber of macOS 26 used for recorded clips.
#pragma once

#include "platform/audio.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace speech {

// A locale as the speech frameworks name it (for example "en_US"). Two locales are equal when
// their identifiers are.
struct Locale {
  std::string identifier;
  friend bool operator==(const Locale&, const Locale&) = default;
};

// SFSpeechRecognizerAuthorizationStatus: 0 not determined, 1 denied, 2 restricted, 3 authorized.
enum class Authorization : int { notDetermined = 0, denied = 1, restricted = 2, authorized = 3 };

// The current speech-recognition permission of this process.
Authorization authorizationStatus();

// Asks for speech-recognition permission (the system prompts when the status is not determined)
// and calls `done` once, on a thread of the system's choosing, with the new status.
void requestAuthorization(std::function<void(Authorization)> done);

// The locales recognition supports; the order carries no meaning.
std::vector<Locale> supportedLocales();

// An error object of the speech frameworks.
struct Error {
  std::string domain;
  std::int64_t code = 0;
};

// One piece of a transcription, in seconds of the recognised audio.
struct Segment {
  double timestamp = 0;
  double duration = 0;
};

// An SFSpeechRecognitionResult as the dictation logic reads it.
struct Result {
  std::string formattedString;    // the best transcription's formatted string
  std::vector<Segment> segments;  // the best transcription's segments, in order
  bool hasMetadata = false;       // speechRecognitionMetadata is present
  bool isFinal = false;
};

// An SFSpeechAudioBufferRecognitionRequest: the audio buffers handed to the recognizer.
class RecognitionRequest {
 public:
  struct Impl;
  RecognitionRequest();  // a new request

  void setShouldReportPartialResults(bool on);
  void setRequiresOnDeviceRecognition(bool on);
  void setAddsPunctuation(bool on);  // macOS 13 or later
  // Safe from the audio thread.
  void append(const audio::PCMBuffer& buffer);
  // No more audio follows; the recognizer finishes with what it has.
  void endAudio();

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// A running SFSpeechRecognitionTask.
class RecognitionTask {
 public:
  struct Impl;
  explicit RecognitionTask(std::shared_ptr<Impl> impl);
  // Stops recognition; the result handler is not called afterwards.
  void cancel();

 private:
  std::shared_ptr<Impl> impl_;
};

// An SFSpeechRecognizer for one locale.
class Recognizer {
 public:
  struct Impl;
  explicit Recognizer(std::shared_ptr<Impl> impl);

  // initWithLocale:, or nothing when the system gives no recognizer for the locale.
  [[nodiscard]] static std::optional<Recognizer> make(const Locale& locale);

  Locale locale() const;
  // False when the recognition service cannot be used now.
  bool isAvailable() const;
  bool supportsOnDeviceRecognition() const;

  // Called any number of times, on a queue of the system's choosing, with a result or nothing and
  // an error or nothing.
  using ResultHandler = std::function<void(std::optional<Result>, std::optional<Error>)>;
  // recognitionTaskWithRequest:resultHandler:.
  RecognitionTask recognitionTask(RecognitionRequest& request, ResultHandler handler) const;

 private:
  std::shared_ptr<Impl> impl_;
};

// The speech analyser and its speech transcriber module (macOS 26). The calls below wait for the
// system's asynchronous answers, so they are made off the main thread.
namespace live {

// SpeechTranscriber.isAvailable: false means transcription cannot run on this machine.
bool transcriberAvailable();

// SpeechTranscriber.supportedLocale(equivalentTo:): the supported locale equivalent to `locale`,
// or nothing.
[[nodiscard]] std::optional<Locale> supportedLocale(const Locale& locale);

// SpeechTranscriber.installedLocales: the locales whose models are on this machine.
std::vector<Locale> installedLocales();

struct TranscriptionResult {
  bool isFinal = false;
  std::string text;  // the plain characters of the result's attributed text
};

// The end of a result sequence.
struct End {};

// A SpeechTranscriber for one locale, with no transcription, reporting or attribute options.
class Transcriber {
 public:
  struct Impl;
  explicit Transcriber(const Locale& locale);

  // The next element of the `results` sequence: a result, the end of the sequence, or its failure.
  // Waits until one of them is there; the sequence ends once the analyser has finished.
  [[nodiscard]] std::variant<TranscriptionResult, End, Error> nextResult();

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// An asynchronous stream of analyser inputs (AnalyzerInput(buffer:)) with unbounded buffering.
class InputStream {
 public:
  struct Impl;
  InputStream();
  void yield(const audio::PCMBuffer& buffer);
  void finish();

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// A SpeechAnalyzer with one transcriber as its only module and no options.
class Analyzer {
 public:
  struct Impl;
  explicit Analyzer(Transcriber& transcriber);

  // start(inputSequence:): nothing on success, else the failure.
  [[nodiscard]] std::optional<Error> start(InputStream& input);
  // finalizeAndFinishThroughEndOfInput(): analyses everything the input gave, then finishes the
  // module's results. Nothing on success, else the failure.
  [[nodiscard]] std::optional<Error> finalizeAndFinishThroughEndOfInput();

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace live
}  // namespace speech
