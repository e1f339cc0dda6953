#include "voice/protocol.h"

#include "platform/io.h"
#include "platform/process.h"

#include <array>
#include <mutex>
#include <string>

namespace voice {
namespace {

struct Mapping {
  std::string_view domain;
  std::int64_t code;
  ErrorCode result;
};

// Recognition errors the host app can tell apart; every other pair is reported as "network".
constexpr std::array<Mapping, 6> mappings{{
    {"kAFAssistantErrorDomain", 1110, ErrorCode::noSpeech},
    {"kAFAssistantErrorDomain", 209, ErrorCode::aborted},
    {"kAFAssistantErrorDomain", 216, ErrorCode::aborted},
    {"kAFAssistantErrorDomain", 1700, ErrorCode::serviceNotAllowed},
    {"kLSRErrorDomain", 301, ErrorCode::aborted},
    {"kLSRErrorDomain", 201, ErrorCode::serviceNotAllowed},
}};

// Taken by the first ending and never released: a refusal on a permission thread and a delayed
// end on the main queue may meet, and the host must still see one error line and one end line.
void beginEnding() {
  static std::mutex ending;
  ending.lock();
}

}  // namespace

void emit(const Json& object) {
  if (auto line = json::serialize(object)) io::writeLine(*line);
}

void emitResult(std::string_view text) { emit({{"type", "result"}, {"text", text}}); }

void end(std::optional<ErrorCode> error) {
  beginEnding();
  if (error) emit({{"type", "error"}, {"error", name(*error)}});
  emit({{"type", "end"}});
  process::exitProcess(0);
}

void endSilently() {
  beginEnding();
  process::exitProcess(0);
}

ErrorCode mappedCode(std::string_view domain, std::int64_t code) {
  for (const auto& m : mappings)
    if (m.domain == domain && m.code == code) return m.result;
  return ErrorCode::network;
}

std::string diagnosticLine(const speech::Error& error) { return error.domain + " " + std::to_string(error.code); }

ErrorCode webSpeechCode(const speech::Error& error) {
  const ErrorCode code = mappedCode(error.domain, error.code);
  if (code == ErrorCode::network) io::writeStderrLine(diagnosticLine(error));
  return code;
}

}  // namespace voice
