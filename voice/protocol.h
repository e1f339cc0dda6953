// voice-helper's output protocol: event lines, the error codes (the Web Speech API's names), the
// end of a dictation run, and the stop line.
#pragma once

#include "platform/json.h"
#include "platform/speech.h"

#include <optional>
#include <string_view>

namespace voice {

// How long a stopped session waits for the recognizer's final result before it ends.
inline constexpr double finalResultTimeout = 4.0;

// The one line of standard input that stops dictation (after its line terminator is removed).
inline constexpr std::string_view stopLine = "stop";

enum class ErrorCode {
  languageNotSupported,
  serviceNotAllowed,
  notAllowed,
  audioCapture,
  noSpeech,
  aborted,
  network,
};

constexpr std::string_view name(ErrorCode code) {
  switch (code) {
    case ErrorCode::languageNotSupported:
      return "language-not-supported";
    case ErrorCode::serviceNotAllowed:
      return "service-not-allowed";
    case ErrorCode::notAllowed:
      return "not-allowed";
    case ErrorCode::audioCapture:
      return "audio-capture";
    case ErrorCode::noSpeech:
      return "no-speech";
    case ErrorCode::aborted:
      return "aborted";
    case ErrorCode::network:
      return "network";
  }
  return "network";
}

// Writes the object as one compact JSON line, or nothing when it cannot be serialised.
void emit(const Json& object);

// Writes {"type": "result", "text": text}.
void emitResult(std::string_view text);

// Ends a dictation run in order: the error line when a code is given, the end line, exit 0.
// Safe from any thread; only the first ending of the run (this or `endSilently`) writes anything,
// a later one waits for the process to go.
[[noreturn]] void end(std::optional<ErrorCode> error = std::nullopt);

// Ends the run at once with status 0 and no line, unless another ending has begun.
[[noreturn]] void endSilently();

// The error code for a recognition error, by its domain and code; "network" for any pair the
// table does not name.
ErrorCode mappedCode(std::string_view domain, std::int64_t code);

// The diagnostic line written to standard error for an unmapped error: domain, space, code.
std::string diagnosticLine(const speech::Error& error);

// mappedCode, writing the diagnostic line to standard error first for "network".
ErrorCode webSpeechCode(const speech::Error& error);

// True for exactly the stop line: case-sensitive, nothing trimmed.
constexpr bool isStopLine(std::string_view line) { return line == stopLine; }

}  // namespace voice
