// voice-helper's dictation mode, driven through real pipes as the host app drives it. The world's
// "clockPauses" hold the virtual clock until a line the test writes has reached the helper, and
// make it count as arriving at the pause, so stop lines and the end of input land at known
// virtual times; no test sleeps.
#include "tests/support/child.h"

#include <gtest/gtest.h>

namespace {

// Closes the output of a run that ends through an error, a final result or a stop line. A run
// ended by the end of its input is expected to write nothing after its last result, so the
// presence of this line tells the two kinds of ending apart.
const Json endLine = {{"type", "end"}};
Json errorLine(const char* code) { return {{"type", "error"}, {"error", code}}; }
Json resultLine(const char* text) { return {{"type", "result"}, {"text", text}}; }
// One timeline entry. The seconds `t` count from the start of the recognition task, not of the
// process: after a prompt answered at 1.5 s, an entry at 2.4 is heard at 3.9 s. A recognition
// error belongs beside "result", not in it, so entries with an error are written out by hand.
Json at(double t, Json result) { return {{"at", t}, {"result", std::move(result)}}; }
Json text(const char* t) { return {{"text", t}}; }

// A world in which dictation in en-US can start without a prompt. Its timeline is empty, so a test
// that expects recognized text must supply its own. Only en_US is marked as able to work on the
// device; the other two locales are bare names.
Json baseWorld() {
  return {
      {"osVersion", "14.5.0"},
      {"locale", "en_US"},
      {"speech",
       {{"locales", Json::array({{{"identifier", "en_US"}, {"onDevice", true}}, "en_GB", "fr_FR"})},
        {"authorization", "authorized"},
        {"timeline", Json::array()}}},
      {"audio", {{"microphone", "authorized"}, {"input", {{"sampleRate", 48000}, {"channels", 1}}}, {"buffers", 2}}},
  };
}

// All that can be seen of one run, gathered after the helper has exited: its exit, standard output
// as parsed lines, standard error as raw text, and the world with what was recorded in it.
struct Outcome {
  e2e::Exit exit;
  std::vector<Json> lines;
  std::string err;
  Json world;
  // The names of the recorded events, in order.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    // The world is const here, and reading a missing key of a const Json with [] is undefined, so
    // the member is looked for first. A run that recorded nothing gives an empty list.
    if (world.contains("record"))
      for (const auto& r : world["record"]) out.push_back(r.value("event", ""));
    return out;
  }
  bool did(const std::string& event) const {
    auto e = events();
    return std::find(e.begin(), e.end(), event) != e.end();
  }
};

// Splits output into one Json per line and requires the last line to end in a line feed too. Empty
// output gives no lines, while an empty line makes Json::parse throw.
std::vector<Json> parseLines(const std::string& out) {
  std::vector<Json> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    auto nl = out.find('\n', start);
    EXPECT_NE(nl, std::string::npos) << "a line without its line feed: " << out.substr(start);
    // A failed EXPECT does not stop the function. Without this, nl + 1 would wrap from npos to 0
    // and the loop would start over without end; with it, the unfinished tail is parsed once and
    // the loop ends.
    if (nl == std::string::npos) nl = out.size();
    lines.push_back(Json::parse(out.substr(start, nl - start)));
    start = nl + 1;
  }
  return lines;
}

// Runs dictation with `input` written and standard input left open (or closed when asked), until
// the helper exits on its own.
Outcome dictate(const Json& world, const std::vector<std::string>& args, const std::string& input = "",
                bool closeInput = false) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, world);
  e2e::Child child(VOICE_HELPER, args, {{"SIM_WORLD", path}});
  // Writing nothing is not the same as closing: the helper sees the end of its input only when
  // closeInput is set. Left open, the pipe lets the run reach its own ending instead of the silent
  // one.
  if (!input.empty()) child.write(input);
  if (closeInput) child.closeInput();
  Outcome o;
  // The exit is awaited before the world is read, so the record also holds what the helper did
  // while ending. Everything is copied into the outcome before the child and its directory go out
  // of scope.
  o.exit = child.drain();
  o.lines = parseLines(child.rest());
  o.err = child.errors();
  o.world = e2e::readWorld(path);
  return o;
}

TEST(VoiceArguments, AnythingButOneLanguageOrLiveAndALanguageIsNotSupported) {
  // "de-DE" is well formed but not among the locales of baseWorld. The other cases fail on their
  // form: too few or too many words, the flag in other letters, without its dashes or after the
  // language, or an empty word.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"en-US", "fr-FR", "de-DE"},
      {"--live"},
      {"--LIVE", "en-US"},
      {"live", "en-US"},
      {"en-US", "--live"},
      {"de-DE"},
      {""},
      {"--"},
  };
  for (const auto& args : cases) {
    auto o = dictate(baseWorld(), args);
    // A refusal is told through the output lines alone; the status stays 0 and standard error
    // stays empty.
    EXPECT_EQ(o.exit.status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(o.lines, (std::vector<Json>{errorLine("language-not-supported"), endLine}))
        << ::testing::PrintToString(args);
    EXPECT_EQ(o.err, "");
    // Refused before anything is asked of the user.
    EXPECT_FALSE(o.did("speech.requestAuthorization"));
  }
}

TEST(VoiceArguments, ARecognizerThatCannotBeUsedEndsTheRun) {
  struct Case {
    Json locales;
    const char* code;
  };
  // A locale that exists but is unavailable has its own code. In the second case en_GB is still on
  // offer, yet the run for en-US ends: no other locale is taken in place of the one asked for.
  const Case cases[] = {
      {Json::array({{{"identifier", "en_US"}, {"available", false}}}), "service-not-allowed"},
      {Json::array({{{"identifier", "en_US"}, {"initFails", true}}, "en_GB"}), "language-not-supported"},
      {Json::array(), "language-not-supported"},
  };
  for (const auto& c : cases) {
    Json w = baseWorld();
    w["speech"]["locales"] = c.locales;
    // Both prompts would be answered yes: the recognizer is settled before anything is asked.
    w["speech"]["authorization"] = "notDetermined";
    w["speech"]["prompt"] = {{"answer", "authorized"}};
    w["audio"]["microphone"] = "notDetermined";
    w["audio"]["microphonePrompt"] = {{"answer", true}};
    auto o = dictate(w, {"en-US"});
    EXPECT_EQ(o.exit.status, 0);
    EXPECT_EQ(o.lines, (std::vector<Json>{errorLine(c.code), endLine})) << c.locales;
    EXPECT_FALSE(o.did("speech.requestAuthorization")) << c.locales;
    EXPECT_FALSE(o.did("audio.requestAccess")) << c.locales;
  }
}

TEST(VoicePermissions, RefusedSpeechOrMicrophoneEndsWithNotAllowedBeforeAnyAudio) {
  // An unknown status word counts as refused: a world that says so on purpose.
  e2e::UncheckedWorlds unchecked;
  struct Case {
    const char* name;
    Json speech;  // merged into "speech"
    Json audio;   // merged into "audio"
    // True only where speech is authorized and the microphone is still undetermined, since only
    // then is the microphone prompt reached.
    bool micPrompted;
  };
  const Case cases[] = {
      {"speech denied", {{"authorization", "denied"}}, Json::object(), false},
      {"speech restricted", {{"authorization", "restricted"}}, Json::object(), false},
      {"speech raw 2", {{"authorization", 2}}, Json::object(), false},
      {"speech unknown word", {{"authorization", "maybe"}}, Json::object(), false},
      {"speech prompt refused",
       {{"authorization", "notDetermined"}, {"prompt", {{"answer", "denied"}, {"after", 85}}}},
       Json::object(),
       false},
      {"microphone denied", Json::object(), {{"microphone", "denied"}}, false},
      {"microphone restricted", Json::object(), {{"microphone", "restricted"}}, false},
      {"microphone prompt refused", Json::object(), {{"microphonePrompt", {{"answer", false}, {"after", 3}}}}, true},
  };
  for (const auto& c : cases) {
    Json w = baseWorld();
    // The microphone would be granted if it were asked: a refused speech permission stops first.
    w["audio"]["microphone"] = "notDetermined";
    w["audio"]["microphonePrompt"] = {{"answer", true}};
    // The case is merged last so that its members replace the defaults set above; "microphone
    // denied" thus overrides "notDetermined". A case without changes uses Json::object(), because
    // update throws when given null.
    w["speech"].update(c.speech);
    w["audio"].update(c.audio);
    // A result that would be heard if recognition began in spite of the refusal.
    w["speech"]["timeline"] = Json::array({at(0.1, text("never"))});
    auto o = dictate(w, {"en-US"});
    EXPECT_EQ(o.exit.status, 0) << c.name;
    EXPECT_EQ(o.lines, (std::vector<Json>{errorLine("not-allowed"), endLine})) << c.name;
    EXPECT_EQ(o.did("audio.requestAccess"), c.micPrompted) << c.name;
    EXPECT_FALSE(o.did("audio.start")) << c.name;
  }
}

TEST(VoicePermissions, PromptsAnsweredYesLeadToRecognitionAndAreKept) {
  Json w = baseWorld();
  w["speech"]["authorization"] = "notDetermined";
  w["speech"]["prompt"] = {{"answer", "authorized"}, {"after", 20}};
  w["audio"]["microphone"] = "notDetermined";
  w["audio"]["microphonePrompt"] = {{"answer", true}, {"after", 30}};
  // The result is final, so it ends the run without a stop line. Its 0.5 s begin after both
  // prompts, which take 20 s and 30 s of virtual time.
  w["speech"]["timeline"] = Json::array({at(0.5, {{"text", "hello"}, {"final", true}})});
  auto o = dictate(w, {"en-US"});
  EXPECT_EQ(o.exit.status, 0);
  EXPECT_EQ(o.lines, (std::vector<Json>{resultLine("hello"), endLine}));
  // Both answers end up in the world as the word "authorized", although the microphone prompt is
  // answered with a plain true.
  EXPECT_EQ(o.world["speech"]["authorization"], "authorized");
  EXPECT_EQ(o.world["audio"]["microphone"], "authorized");
}

TEST(VoiceSession, AnUnusableMicrophoneIsAnAudioCaptureError) {
  // Inputs the system would never report: worlds that say so on purpose.
  e2e::UncheckedWorlds unchecked;
  // update replaces whole members and does not merge inside them, so each "input" here gives both
  // its rate and its channels. The last case keeps the good input of baseWorld and fails only when
  // the engine starts.
  const Json audios[] = {
      {{"input", {{"sampleRate", 0}, {"channels", 1}}}},
      {{"input", {{"sampleRate", -44100}, {"channels", 1}}}},
      {{"input", {{"sampleRate", 48000}, {"channels", 0}}}},
      {{"input", nullptr}},
      {{"engineStartFails", true}},
  };
  for (const auto& audio : audios) {
    Json w = baseWorld();
    w["audio"].update(audio);
    w["speech"]["timeline"] = Json::array({at(0.1, text("never"))});
    auto o = dictate(w, {"en-US"});
    EXPECT_EQ(o.exit.status, 0) << audio;
    EXPECT_EQ(o.lines, (std::vector<Json>{errorLine("audio-capture"), endLine})) << audio;
    // The failure is noticed before a recognition task exists, so there is none to cancel.
    EXPECT_FALSE(o.did("speech.task")) << audio;
  }
}

TEST(VoiceSession, TheRequestAndTapAreSetUpForTheRecognizerAndSystem) {
  struct Case {
    const char* language;
    const char* os;
    bool onDevice, punctuation;
  };
  // The language is matched loosely: "en_us" finds en_US and "fr" finds fr_FR. On-device
  // recognition follows the locale's own mark, which only en_US has. Punctuation follows the
  // system: it is asked for on 13.0.0 and 14.5.0 but not on 12.6.0.
  const Case cases[] = {
      {"en-US", "14.5.0", true, true},
      {"en-GB", "14.5.0", false, true},
      {"en_us", "12.6.0", true, false},
      {"fr", "13.0.0", false, true},
  };
  for (const auto& c : cases) {
    Json w = baseWorld();
    w["osVersion"] = c.os;
    w["audio"]["input"] = {{"sampleRate", 44100}, {"channels", 2}};
    w["speech"]["timeline"] = Json::array({at(0.1, {{"text", "x"}, {"final", true}})});
    auto o = dictate(w, {c.language});
    ASSERT_EQ(o.lines.size(), 2u) << c.language;
    // Both stay null if the event was not recorded, and then the comparisons below fail instead of
    // reading an older value.
    Json tap, task;
    for (const auto& r : o.world["record"]) {
      if (r["event"] == "audio.installTap") tap = r;
      if (r["event"] == "speech.task") task = r;
    }
    // The tap takes the format of the input, 44100 Hz and two channels as set above, not the 48000
    // Hz and one channel of baseWorld. Comparing the whole entry also catches a member that is
    // added or lost.
    EXPECT_EQ(tap, (Json{{"event", "audio.installTap"},
                         {"bus", 0},
                         {"bufferSize", 1024},
                         {"sampleRate", 44100.0},
                         {"channels", 2},
                         {"time", 1767225600},
                         {"command", "dictation"}}));
    EXPECT_EQ(task["partialResults"], true);
    EXPECT_EQ(task["onDevice"], c.onDevice) << c.language;
    EXPECT_EQ(task["punctuation"], c.punctuation) << c.language;
  }
}

TEST(VoiceSession, ResultsBecomeLinesWithFinishedUtterancesKeptInFront) {
  Json w = baseWorld();
  // "AB." carries metadata and segments from 0.5 s to 2.5 s, so it is finished and is put in front
  // of what follows: "C" becomes "AB. C". "AB. C" already starts with it and is not doubled, and
  // an empty text leaves "AB." alone. "old" spans 1.0 s to 2.0 s, inside the finished stretch, so
  // its text is dropped and "AB." is written again.
  w["speech"]["timeline"] = Json::array({
      at(0.1, text("A")),
      at(0.2, text("AB")),
      at(0.3, {{"text", "AB."},
               {"metadata", true},
               {"segments", {{{"timestamp", 0.5}, {"duration", 1.0}}, {{"timestamp", 1.5}, {"duration", 1.0}}}}}),
      at(0.4, text("C")),
      at(0.5, text("AB. C")),
      at(0.6, text("")),
      at(0.7, {{"text", "old"}, {"metadata", true}, {"segments", {{{"timestamp", 1.0}, {"duration", 1.0}}}}}),
      at(0.8, {{"text", "C D"}, {"final", true}}),
      at(0.9, text("after the end")),
  });
  auto o = dictate(w, {"en-US"});
  EXPECT_EQ(o.exit.status, 0);
  // Eight results give eight lines, repeats included. The final one ends the run, so the entry at
  // 0.9 s is not written.
  EXPECT_EQ(o.lines, (std::vector<Json>{resultLine("A"), resultLine("AB"), resultLine("AB."), resultLine("AB. C"),
                                        resultLine("AB. C"), resultLine("AB."), resultLine("AB."),
                                        resultLine("AB. C D"), endLine}));
}

TEST(VoiceSession, RecognitionErrorsEndWithTheirWebSpeechCode) {
  struct Case {
    const char* domain;
    int code;
    const char* name;
    // What standard error must hold. The two cases that come out as "network" also name their
    // domain and number there; the codes with a more telling name leave it empty.
    const char* diagnostic;
  };
  const Case cases[] = {
      {"kAFAssistantErrorDomain", 1110, "no-speech", ""},
      {"kAFAssistantErrorDomain", 216, "aborted", ""},
      {"kAFAssistantErrorDomain", 1700, "service-not-allowed", ""},
      {"kLSRErrorDomain", 301, "aborted", ""},
      {"kLSRErrorDomain", 201, "service-not-allowed", ""},
      {"kLSRErrorDomain", 1, "network", "kLSRErrorDomain 1\n"},
      {"NSURLErrorDomain", -1009, "network", "NSURLErrorDomain -1009\n"},
  };
  for (const auto& c : cases) {
    Json w = baseWorld();
    // The error comes in the same callback as a result: the result line is written first.
    w["speech"]["timeline"] = Json::array({
        at(0.1, text("so far")),
        {{"at", 0.2}, {"result", text("so far and")}, {"error", {{"domain", c.domain}, {"code", c.code}}}},
        at(0.3, text("never")),
    });
    auto o = dictate(w, {"en-US"});
    EXPECT_EQ(o.exit.status, 0) << c.name;
    // The error ends the run at 0.2 s, so the result due at 0.3 s must not appear.
    EXPECT_EQ(o.lines, (std::vector<Json>{resultLine("so far"), resultLine("so far and"), errorLine(c.name), endLine}))
        << c.domain << c.code;
    EXPECT_EQ(o.err, c.diagnostic) << c.domain << c.code;
  }
}

TEST(VoiceSession, ManyResultsReachTheHostWholeBeforeTheExit) {
  Json w = baseWorld();
  Json timeline = Json::array();
  // With 300 letters in each, these lines come to more than 600 KB, far more than a pipe usually
  // holds, so the helper cannot finish writing until the host has read most of it.
  constexpr int count = 2000;
  const std::string filler(300, 'w');
  // The number at the end makes each text different, so a line out of place would show. The last
  // one is due at 1.999 s, before the final result at 3 s.
  for (int i = 0; i < count; ++i) timeline.push_back(at(0.001 * i, {{"text", filler + std::to_string(i)}}));
  timeline.push_back(at(3, {{"text", "done"}, {"final", true}}));
  w["speech"]["timeline"] = timeline;
  auto o = dictate(w, {"en-US"});
  // The 2000 partial results, then "done" and the end line.
  ASSERT_EQ(o.lines.size(), static_cast<std::size_t>(count + 2));
  EXPECT_EQ(o.lines[count - 1], resultLine((filler + std::to_string(count - 1)).c_str()));
  EXPECT_EQ(o.lines.back(), endLine);
}

// A world whose clock holds at `pause` seconds until the host's next line reaches the helper.
Json pausedWorld(std::vector<double> pauses, Json timeline, Json afterEnd = Json::array()) {
  Json w = baseWorld();
  // The pauses are used up in order, one for each stop line or end of input that the helper
  // receives: {3, 5} places a first stop at 3 s and a second at 5 s.
  w["clockPauses"] = pauses;
  w["speech"]["timeline"] = std::move(timeline);
  // These entries are timed from the end of the audio, not from the start of the task.
  w["speech"]["afterEndAudio"] = std::move(afterEnd);
  return w;
}

TEST(VoiceStop, AStopLineEndsWithTheFinalResultWhenItComesInTime) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(
      dir,
      pausedWorld({3}, Json::array({at(0.5, text("book a")), at(1.0, text("book a table")), at(3.5, text("late"))}),
                  Json::array({at(0.3, {{"text", "book a table for two"}, {"final", true}})})));
  e2e::Child child(VOICE_HELPER, {"en-US"}, {{"SIM_WORLD", path}});
  EXPECT_EQ(child.readJson(), resultLine("book a"));
  EXPECT_EQ(child.readJson(), resultLine("book a table"));
  // The stop lands at 3 s and the final answer follows 0.3 s later, at 3.3 s. That is before
  // "late" at 3.5 s and well before the four-second limit at 7 s, so the run ends without either.
  child.writeLine("stop");
  auto exit = child.drain();
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(parseLines(child.rest()), (std::vector<Json>{resultLine("book a table for two"), endLine}));
  const Json world = e2e::readWorld(path);
  std::vector<std::string> events;
  for (const auto& r : world["record"]) events.push_back(r["event"]);
  // Capture stops and the audio ends before the recognizer's final answer.
  auto pos = [&](const char* e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  EXPECT_LT(pos("audio.stop"), pos("audio.removeTap"));
  EXPECT_LT(pos("audio.removeTap"), pos("speech.endAudio"));
  // An absent event would be placed at the size of the list, so this proves that speech.endAudio
  // was recorded; with the two checks above, the stop and the removed tap were recorded as well.
  EXPECT_LT(pos("speech.endAudio"), static_cast<long>(events.size()));
}

TEST(VoiceStop, WithoutAFinalResultTheRunEndsFourSecondsAfterTheStop) {
  e2e::TempDir dir;
  // The clock holds at 3 s for the stop line; the end is due at 7 s.
  const std::string path = e2e::writeWorld(
      dir,
      pausedWorld({3}, Json::array({at(1, text("one")), at(6.99, text("just in time")), at(7.01, text("too late"))})));
  e2e::Child child(VOICE_HELPER, {"en-US"}, {{"SIM_WORLD", path}});
  EXPECT_EQ(child.readJson(), resultLine("one"));
  child.writeLine("stop");
  auto exit = child.drain();
  EXPECT_EQ(exit.status, 0);
  // Results are still written after the stop until the limit is reached: 6.99 s falls inside it
  // and 7.01 s outside. The end line comes even though no result was final.
  EXPECT_EQ(parseLines(child.rest()), (std::vector<Json>{resultLine("just in time"), endLine}));
}

TEST(VoiceStop, AStopLineWrittenBeforePermissionIsGrantedStillStops) {
  Json w = pausedWorld({0}, Json::array({at(0.5, text("heard")), at(2.4, text("in time")), at(2.6, text("too late"))}));
  // The speech prompt is answered 1.5 s in; the session starts then; the stop came at 0.
  w["speech"]["authorization"] = "notDetermined";
  w["speech"]["prompt"] = {{"answer", "authorized"}, {"after", 1.5}};
  auto o = dictate(w, {"en-US"}, "stop\n");
  EXPECT_EQ(o.exit.status, 0);
  // The task starts at 1.5 s, so "in time" is heard at 3.9 s and "too late" would be at 4.1 s. The
  // limit is 4 s because it counts from the stop at 0 s; counted from the start of the task it
  // would be 5.5 s and let both in.
  EXPECT_EQ(o.lines, (std::vector<Json>{resultLine("heard"), resultLine("in time"), endLine}));
  auto events = o.events();
  auto pos = [&](const char* e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  // The stop is acted on while the prompt is still open, so the audio is ended before the task is
  // made. The task runs all the same, as the results above show.
  EXPECT_LT(pos("speech.endAudio"), pos("speech.task"));
}

TEST(VoiceStop, FurtherStopLinesDoNotPostponeTheEnd) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(
      dir, pausedWorld({3, 5}, Json::array({at(1, text("one")), at(4.5, text("four")), at(6.1, text("six"))})));
  e2e::Child child(VOICE_HELPER, {"en-US"}, {{"SIM_WORLD", path}});
  EXPECT_EQ(child.readJson(), resultLine("one"));
  child.writeLine("stop");  // at 3 s: the end is due at 7 s
  // Reading this result first makes sure that the first stop has let the clock go on from 3 s
  // before the second one is written.
  EXPECT_EQ(child.readJson(), resultLine("four"));
  child.writeLine("stop");  // at 5 s
  auto exit = child.drain();
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(parseLines(child.rest()), (std::vector<Json>{resultLine("six"), endLine}));
}

TEST(VoiceInput, OnlyTheExactLineStopStops) {
  struct Case {
    std::string input;
    bool stops;
  };
  // A carriage return before the line feed is dropped, other lines before the stop are passed
  // over, and a last line without a line feed still counts once the input ends. Spaces, capitals
  // and extra letters make it a different line.
  const Case cases[] = {
      {"stop\n", true},   {"stop\r\n", true}, {"hello\nstop\n", true}, {"stop", true},        {"Stop\n", false},
      {" stop\n", false}, {"stop \n", false}, {"STOP\n", false},       {"stopstop\n", false}, {"\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The first line that reaches the main queue lands at 0 s, the next at 10 s: a stop line's
    // end (due at 4 s) comes before the end of input, which otherwise ends the run silently.
    auto o = dictate(pausedWorld({0, 10}, Json::array()), {"en-US"}, c.input, true);
    EXPECT_EQ(o.exit.status, 0) << c.input;
    EXPECT_EQ(o.lines, c.stops ? std::vector<Json>{endLine} : std::vector<Json>{}) << c.input;
    // The end of input alone does not end the audio in the orderly way of a stop, so this event
    // shows which of the two the helper acted on.
    EXPECT_EQ(o.did("speech.endAudio"), c.stops) << c.input;
  }
}

TEST(VoiceInput, EndOfInputEndsTheRunAtOnceWithoutAnEndLine) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(
      dir, pausedWorld(
               {3}, Json::array({at(1, text("one")), at(2, text("two")), at(2.5, {{"text", "x"}, {"final", true}})})));
  // Permission is still being asked: end of input ends the run all the same.
  e2e::Child child(VOICE_HELPER, {"en-US"}, {{"SIM_WORLD", path}});
  // This first run ends through its final result at 2.5 s, before the pause at 3 s, so its end
  // line is read while the input is still open.
  EXPECT_EQ(child.readJson(), resultLine("one"));
  EXPECT_EQ(child.readJson(), resultLine("two"));
  EXPECT_EQ(child.readJson(), resultLine("x"));
  EXPECT_EQ(child.readJson(), endLine);
  child.finish();

  Json w = pausedWorld({3}, Json::array({at(1, text("one")), at(2, text("two")), at(4, text("never"))}));
  // The same directory is used again, so the first helper must have exited before the world is
  // written anew.
  const std::string path2 = e2e::writeWorld(dir, w);
  e2e::Child second(VOICE_HELPER, {"en-US"}, {{"SIM_WORLD", path2}});
  EXPECT_EQ(second.readJson(), resultLine("one"));
  EXPECT_EQ(second.readJson(), resultLine("two"));
  // Closing the input is what releases the clock at 3 s, and the run ends there: neither "never",
  // due at 4 s, nor an end line may follow the two results already read.
  auto exit = second.finish();
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(second.rest(), "");
  EXPECT_EQ(second.errors(), "");
  const Json world = e2e::readWorld(path2);
  std::vector<std::string> events;
  for (const auto& r : world["record"]) events.push_back(r["event"]);
  // The open task is cancelled on the way out, which can be seen only in the record because the
  // output stays silent.
  EXPECT_NE(std::find(events.begin(), events.end(), "speech.cancel"), events.end());
}

TEST(VoiceInput, EndOfInputWhilePermissionIsAskedExitsSilently) {
  Json w = pausedWorld({0}, Json::array({at(0.1, text("never"))}));
  w["speech"]["authorization"] = "notDetermined";
  w["speech"]["prompt"] = {{"answer", "authorized"}, {"after", 10}};
  // The end of input lands at 0 s, ten seconds before the prompt would be answered. The helper
  // does not wait for the answer, and the unanswered prompt is not reported as a refusal.
  auto o = dictate(w, {"en-US"}, "", true);
  EXPECT_EQ(o.exit.status, 0);
  EXPECT_EQ(o.lines, std::vector<Json>{});
}

}  // namespace
