#include "voice/session.h"

#include "platform/dispatch.h"
#include "platform/process.h"
#include "voice/protocol.h"

namespace voice {

std::string reportedText(Kept& kept, const speech::Result& result) {
  const std::string& text = result.formattedString;
  const auto& segments = result.segments;
  if (result.hasMetadata) {
    const double first = segments.empty() ? 0 : segments.front().timestamp;
    if (first < kept.until) return kept.text;  // audio already kept
  }
  std::string line;
  if (kept.text.empty() || text.starts_with(kept.text)) {
    line = text;
  } else if (text.empty()) {
    line = kept.text;
  } else {
    line = kept.text + " " + text;
  }
  if (result.hasMetadata && !segments.empty()) {
    kept.text = line;
    kept.until = segments.back().timestamp + segments.back().duration;
  }
  return line;
}

void Session::start(const speech::Recognizer& recognizer) {
  recognizer_ = recognizer;
  request_.setShouldReportPartialResults(true);
  if (recognizer.supportsOnDeviceRecognition()) request_.setRequiresOnDeviceRecognition(true);
  if (process::osVersionAtLeast(13, 0, 0)) request_.setAddsPunctuation(true);

  const audio::Format format = engine_.inputFormat(0);
  if (!(format.sampleRate > 0) || format.channelCount == 0) end(ErrorCode::audioCapture);
  // The tap runs on the audio thread and only hands buffers over, unconverted.
  engine_.installTap(0, tapBufferFrames, format,
                     [request = request_](const audio::PCMBuffer& buffer) mutable { request.append(buffer); });
  engine_.prepare();
  if (!engine_.start()) end(ErrorCode::audioCapture);

  task_ = recognizer_->recognitionTask(
      request_, [this](std::optional<speech::Result> result, std::optional<speech::Error> error) {
        dispatch::mainAsync([this, result = std::move(result), error = std::move(error)] {
          if (result) report(*result);
          if (error) end(webSpeechCode(*error));
        });
      });
}

void Session::report(const speech::Result& result) {
  emitResult(reportedText(kept_, result));
  if (result.isFinal) end();
}

void Session::stop() {
  engine_.stop();
  engine_.removeTap(0);
  request_.endAudio();
  dispatch::mainAsyncAfter(finalResultTimeout, [] { end(); });
}

void Session::cancel() {
  if (task_) task_->cancel();
  endSilently();
}

}  // namespace voice
