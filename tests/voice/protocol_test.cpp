// Error codes, the diagnostic line and the stop line.
#include "voice/protocol.h"

#include <gtest/gtest.h>

namespace {

TEST(WebSpeechCode, MapsTheNamedErrorsAndCallsEverythingElseNetwork) {
  struct Case {
    std::string domain;
    std::int64_t code;
    std::string_view name;
  };
  const Case cases[] = {
      {"kAFAssistantErrorDomain", 1110, "no-speech"},
      {"kAFAssistantErrorDomain", 209, "aborted"},
      {"kAFAssistantErrorDomain", 216, "aborted"},
      {"kAFAssistantErrorDomain", 1700, "service-not-allowed"},
      {"kLSRErrorDomain", 301, "aborted"},
      {"kLSRErrorDomain", 201, "service-not-allowed"},
      {"kLSRErrorDomain", 1110, "network"},
      {"kAFAssistantErrorDomain", 301, "network"},
      {"kLSRErrorDomain", 1, "network"},
      {"kafassistanterrordomain", 1110, "network"},
      {"", 0, "network"},
      {"kAFAssistantErrorDomain", -1110, "network"},
  };
  for (const auto& c : cases) EXPECT_EQ(voice::name(voice::mappedCode(c.domain, c.code)), c.name) << c.domain << c.code;
}

TEST(WebSpeechCode, DiagnosticLineIsDomainSpaceDecimalCode) {
  EXPECT_EQ(voice::diagnosticLine({"kLSRErrorDomain", 1}), "kLSRErrorDomain 1");
  EXPECT_EQ(voice::diagnosticLine({"NSOSStatusErrorDomain", -10868}), "NSOSStatusErrorDomain -10868");
}

TEST(StopLine, OnlyTheExactWordStops) {
  EXPECT_TRUE(voice::isStopLine("stop"));
  const std::string_view others[] = {"Stop", "STOP", " stop", "stop ", "stop\r", "sto", "stopp", "", std::string_view("stop\0", 5)};
  for (std::string_view other : others)
    EXPECT_FALSE(voice::isStopLine(other)) << other;
}

}  // namespace
