// Every audio, speech and transcriber call voice-helper makes, failed one at a time through the
// world's faults: each call at its first, second, ... occurrence, until the run makes no such call
// any more. Dictation still ends with its one "end" line after results the clean run gave and at
// most one error; a live clip gives the clean transcript or none, and exits with failure for none.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::vector<const char*> calls = {
    "speech.authorizationStatus",
    "speech.requestAuthorization",
    "audio.microphoneStatus",
    "audio.requestMicrophoneAccess",
    "speech.supportsOnDeviceRecognition",
    "audio.installTap",
    "audio.prepare",
    "speech.supportedLocales",
    "speech.makeRecognizer",
    "speech.isAvailable",
    "speech.recognitionTask",
    "audio.inputFormat",
    "audio.makeFormat",
    "audio.makeBuffer",
    "audio.start",
    "transcriber.isAvailable",
    "transcriber.supportedLocale",
    "transcriber.installedLocales",
    "transcriber.start",
    "transcriber.results",
    "transcriber.finalize",
};

bool faulted(const Json& world) {
  for (const Json& e : world.value("record", Json::array()))
    if (e.value("event", "") == "fault") return true;
  return false;
}

std::vector<Json> lines(const std::string& out) {
  std::vector<Json> parsed;
  std::size_t start = 0;
  while (start < out.size()) {
    auto nl = out.find('\n', start);
    EXPECT_NE(nl, std::string::npos) << out;
    if (nl == std::string::npos) nl = out.size();
    parsed.push_back(Json::parse(out.substr(start, nl - start), nullptr, false));
    start = nl + 1;
  }
  return parsed;
}

struct Outcome {
  e2e::Run run;
  Json world;
};

// A live clip is written whole, then standard input closed; dictation keeps standard input open,
// as the host app does, until the helper ends on its own.
Outcome runVoice(const Json& world, const std::vector<std::string>& args, const std::string& input) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, world);
  Outcome o;
  if (!input.empty()) {
    o.run = e2e::run(VOICE_HELPER, args, {{"SIM_WORLD", path}}, input);
  } else {
    e2e::Child child(VOICE_HELPER, args, {{"SIM_WORLD", path}});
    o.run.exit = child.drain();
    o.run.out = child.rest();
    o.run.err = child.errors();
  }
  o.world = e2e::readWorld(path);
  return o;
}

template <typename Check>
void walk(const Json& world, const std::vector<std::string>& args, const std::string& input, Check check) {
  const Outcome clean = runVoice(world, args, input);
  ASSERT_FALSE(clean.run.out.empty());
  for (const char* call : calls) {
    for (int nth = 1;; ++nth) {
      Json faulty = world;
      faulty["faults"] = {{{"call", call}, {"nth", nth}}};
      const Outcome o = runVoice(faulty, args, input);
      if (!faulted(o.world)) break;  // the run makes no more such calls
      SCOPED_TRACE(std::string(call) + " #" + std::to_string(nth));
      // At most the one diagnostic line a recognition error writes.
      EXPECT_LE(std::count(o.run.err.begin(), o.run.err.end(), '\n'), 1) << o.run.err;
      EXPECT_NE(o.run.exit.status, -1) << "killed by signal " << o.run.exit.signal;
      check(clean, o);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

const Json dictationWorld = {
    {"osVersion", "14.5.0"},
    {"speech",
     {{"locales", Json::array({{{"identifier", "en_US"}, {"onDevice", true}}})},
      {"authorization", "authorized"},
      {"timeline", Json::array({{{"at", 0.1}, {"result", {{"text", "A"}}}},
                                {{"at", 0.5}, {"result", {{"text", "A B"}, {"final", true}}}}})}}},
    {"audio", {{"microphone", "authorized"}, {"input", {{"sampleRate", 48000}, {"channels", 1}}}, {"buffers", 2}}},
};

TEST(VoiceFaultWalk, DictationEndsOnceAfterResultsItWasGiven) {
  walk(dictationWorld, {"en-US"}, "", [](const Outcome& clean, const Outcome& o) {
    const auto cleanLines = lines(clean.run.out);
    const auto got = lines(o.run.out);
    EXPECT_EQ(o.run.exit.status, 0);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (Json{{"type", "end"}}));
    int errors = 0;
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
      if (got[i].value("type", "") == "error") {
        ++errors;
        EXPECT_TRUE(got[i].value("error", Json()).is_string()) << got[i];
      } else {
        // A result line is one the clean run gave, at the same place.
        ASSERT_LT(i, cleanLines.size());
        EXPECT_EQ(got[i], cleanLines[i]);
      }
    }
    EXPECT_LE(errors, 1);
  });
}

TEST(VoiceFaultWalk, ALiveClipGivesItsTranscriptOrNone) {
  const Json world = {
      {"osVersion", "26.0.0"},
      {"transcriber",
       {{"available", true},
        {"supportedLocales", Json::array({"en_US"})},
        {"installedLocales", Json::array({"en_US"})},
        {"results", Json::array({{{"text", " A"}, {"final", true}}, {{"text", " B"}, {"final", true}}})}}},
  };
  walk(world, {"--live", "en_US"}, std::string(3200, '\x01'), [](const Outcome& clean, const Outcome& o) {
    if (o.run.exit.status == 0) {
      EXPECT_EQ(o.run.out, clean.run.out);
    } else {
      EXPECT_EQ(o.run.exit.status, 1);
      EXPECT_EQ(o.run.out, "");
    }
  });
}

// ---- the permissions and the engine's preparation, each with the answer it must give ----

std::string errorThenEnd(const char* error) {
  return Json{{"type", "error"}, {"error", error}}.dump() + "\n" + Json{{"type", "end"}}.dump() + "\n";
}

struct Failed {
  const char* call;
  std::optional<int> code;  // nothing: the call's default
};

// Fails the call at each of its occurrences; `answer` is the whole output it must give then, or
// empty for the clean run's.
void walkDictation(const Json& world, const Failed& f, const std::string& answer) {
  const Outcome clean = runVoice(world, {"en-US"}, "");
  ASSERT_FALSE(clean.run.out.empty());
  for (int nth = 1;; ++nth) {
    Json faulty = world;
    Json rule = {{"call", f.call}, {"nth", nth}};
    if (f.code) rule["code"] = *f.code;
    faulty["faults"] = Json::array({rule});
    const Outcome o = runVoice(faulty, {"en-US"}, "");
    if (!faulted(o.world)) {
      EXPECT_GT(nth, 1) << "dictation never makes " << f.call;
      return;
    }
    SCOPED_TRACE(std::string(f.call) + " #" + std::to_string(nth) + " code " +
                 (f.code ? std::to_string(*f.code) : "default"));
    EXPECT_EQ(o.run.exit.status, 0) << "signal " << o.run.exit.signal;
    EXPECT_EQ(o.run.out, answer.empty() ? clean.run.out : answer);
    // A failed check or request keeps no answer for its permission.
    if (std::string_view(f.call).starts_with("audio."))
      EXPECT_EQ(o.world["audio"]["microphone"], world["audio"]["microphone"]);
    else
      EXPECT_EQ(o.world["speech"]["authorization"], world["speech"]["authorization"]);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(VoiceFaultWalk, AFailedPermissionCheckIsNotAllowed) {
  const std::string notAllowed = errorThenEnd("not-allowed");
  // A status that grants nothing: not allowed, before any audio is taken.
  for (Failed f : {Failed{"speech.authorizationStatus", std::nullopt}, Failed{"speech.authorizationStatus", 1},
                   Failed{"speech.authorizationStatus", 2}, Failed{"speech.authorizationStatus", 99},
                   Failed{"audio.microphoneStatus", std::nullopt}, Failed{"audio.microphoneStatus", 1},
                   Failed{"audio.microphoneStatus", 2}, Failed{"audio.microphoneStatus", 99}})
    walkDictation(dictationWorld, f, notAllowed);
  // "Not determined": the helper asks, and the system answers with the real state, granted.
  walkDictation(dictationWorld, {"speech.authorizationStatus", 0}, "");
  walkDictation(dictationWorld, {"audio.microphoneStatus", 0}, "");
}

TEST(VoiceFaultWalk, AFailedPermissionRequestIsNotAllowed) {
  Json world = dictationWorld;
  world["speech"]["authorization"] = "notDetermined";
  world["speech"]["prompt"] = {{"answer", "authorized"}, {"after", 2}};
  world["audio"]["microphone"] = "notDetermined";
  world["audio"]["microphonePrompt"] = {{"answer", true}, {"after", 1}};
  const std::string notAllowed = errorThenEnd("not-allowed");
  for (Failed f : {Failed{"speech.requestAuthorization", std::nullopt}, Failed{"speech.requestAuthorization", 2},
                   Failed{"speech.requestAuthorization", 0}, Failed{"audio.requestMicrophoneAccess", std::nullopt}})
    walkDictation(world, f, notAllowed);
}

TEST(VoiceFaultWalk, AnEngineThatCannotPrepareIsAnAudioCaptureError) {
  walkDictation(dictationWorld, {"audio.prepare", std::nullopt}, errorThenEnd("audio-capture"));
}

}  // namespace
