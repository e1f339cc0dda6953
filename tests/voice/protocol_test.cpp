// Error codes, the diagnostic line and the stop line.
#include "voice/protocol.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>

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
  const std::string_view others[] = {
      "Stop", "STOP", " stop", "stop ", "stop\r", "sto", "stopp", "", std::string_view("stop\0", 5)};
  for (std::string_view other : others) EXPECT_FALSE(voice::isStopLine(other)) << other;
}

}  // namespace

// A refusal on a permission thread may meet the main queue's delayed end or an end of input:
// whichever comes first ends the run, and the host sees exactly its lines, once.
std::string endingRace(void (*other)()) {
  int out[2];
  if (::pipe(out) != 0) return "pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::thread([] { voice::end(voice::ErrorCode::notAllowed); }).detach();
    other();
  }
  ::close(out[1]);
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "status " + std::to_string(status);
  return all;
}

TEST(End, TwoEndingsAtOnceWriteTheLinesOfOneOfThem) {
  const std::string refused = "{\"error\":\"not-allowed\",\"type\":\"error\"}\n{\"type\":\"end\"}\n";
  const std::string ended = "{\"type\":\"end\"}\n";
  for (int round = 0; round < 50; ++round) {
    const std::string withEnd = endingRace([] { voice::end(); });
    EXPECT_TRUE(withEnd == refused || withEnd == ended) << withEnd;
    const std::string withSilence = endingRace([] { voice::endSilently(); });
    EXPECT_TRUE(withSilence == refused || withSilence.empty()) << withSilence;
  }
}
