// The two permission checks: asked only when not yet determined, answered once, on the system's
// thread when a prompt answers.
#include "voice/authorization.h"

#include "platform/dispatch.h"
#include "tests/support/world_fixture.h"

#include <atomic>
#include <thread>

namespace {

using Authorization = WorldTest;

struct Answer {
  int calls = 0;
  bool granted = false;
  bool onMainThread = false;
  double at = 0;
};

// Runs `check` and the virtual clock until its completion has run (or 100 s have passed).
template <typename Check>
Answer answerOf(Check check) {
  auto answer = std::make_shared<Answer>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  const auto main = std::this_thread::get_id();
  check([answer, done, main](bool granted) {
    ++answer->calls;
    answer->granted = granted;
    answer->onMainThread = std::this_thread::get_id() == main;
    answer->at = dispatch::now();
    *done = true;
  });
  dispatch::runLoopRunFor(100, [&] { return done->load(); });
  return *answer;
}

TEST_F(Authorization, SpeechStatusesAndPrompts) {
  struct Case {
    Json speech;
    int calls;
    bool granted;
    bool prompted;
  };
  const Case cases[] = {
      {{{"authorization", "authorized"}}, 1, true, false},
      {{{"authorization", 3}}, 1, true, false},
      {{{"authorization", "denied"}}, 1, false, false},
      {{{"authorization", "restricted"}}, 1, false, false},
      {{{"authorization", "notDetermined"}, {"prompt", {{"answer", "authorized"}, {"after", 85}}}}, 1, true, true},
      {{{"prompt", {{"answer", "restricted"}, {"after", 2}}}}, 1, false, true},
      // Nobody answers the prompt: the completion never runs.
      {{{"authorization", "notDetermined"}}, 0, false, true},
  };
  for (const auto& c : cases) {
    useWorld({{"speech", c.speech}});
    const double start = dispatch::now();
    Answer a = answerOf(voice::authorizeSpeech);
    EXPECT_EQ(a.calls, c.calls) << c.speech;
    EXPECT_EQ(a.granted, c.granted) << c.speech;
    if (c.prompted && c.calls == 1) {
      EXPECT_FALSE(a.onMainThread) << c.speech;
      EXPECT_EQ(a.at, start + c.speech["prompt"]["after"].get<double>()) << c.speech;
      EXPECT_EQ(currentWorld()["speech"]["authorization"], c.granted ? "authorized" : "restricted");
    }
    if (!c.prompted) {
      EXPECT_TRUE(a.onMainThread) << c.speech;
    }
  }
}

TEST_F(Authorization, MicrophoneStatusesAndPrompts) {
  struct Case {
    Json audio;
    int calls;
    bool granted;
  };
  const Case cases[] = {
      {{{"microphone", "authorized"}}, 1, true},
      {{{"microphone", "denied"}}, 1, false},
      {{{"microphone", "restricted"}}, 1, false},
      {{{"microphone", 1}}, 1, false},
      {{{"microphone", "yes"}}, 1, false},
      {{{"microphonePrompt", {{"answer", true}, {"after", 3}}}}, 1, true},
      {{{"microphonePrompt", {{"answer", false}}}}, 1, false},
      {{{"microphonePrompt", {{"answer", "authorized"}}}}, 1, false},
      {Json::object(), 0, false},
  };
  for (const auto& c : cases) {
    useWorld({{"audio", c.audio}});
    Answer a = answerOf(voice::authorizeMicrophone);
    EXPECT_EQ(a.calls, c.calls) << c.audio;
    EXPECT_EQ(a.granted, c.granted) << c.audio;
  }
}

using ClockPauses = WorldTest;

TEST_F(ClockPauses, OutsideWorkLandsAtItsPauseAndReleasesIt) {
  useWorld({{"clock", 1000}, {"clockPauses", {5, 8}}});
  std::vector<std::pair<std::string, double>> ran;
  auto note = [&](std::string what) { ran.emplace_back(std::move(what), dispatch::now()); };
  dispatch::mainAsyncAfter(3, [&] { note("timer 3"); });
  dispatch::mainAsyncAfter(10, [&] { note("timer 10"); });
  // Two pieces of work from a thread outside the simulation, sent before the clock has moved.
  std::thread outside([&] {
    dispatch::mainAsync([&] { note("first line"); });
    dispatch::mainAsync([&] { note("second line"); });
  });
  outside.join();
  // The simulation's own work never counts as outside work.
  dispatch::mainAsync([&] { note("main"); });
  dispatch::runLoopRunFor(20, [&] { return ran.size() == 5; });
  const std::vector<std::pair<std::string, double>> expected = {
      {"main", 1000}, {"timer 3", 1003}, {"first line", 1005}, {"second line", 1008}, {"timer 10", 1010}};
  EXPECT_EQ(ran, expected);
}

TEST_F(ClockPauses, TheClockStandsAtAPauseUntilOutsideWorkComes) {
  useWorld({{"clock", 1000}, {"clockPauses", {2}}});
  std::atomic<bool> late = false;
  double arrivedAt = 0;
  dispatch::mainAsyncAfter(4, [&] { late = true; });
  std::atomic<bool> lateBeforeArrival = true;
  std::thread outside([&] {
    // Waits until the clock has reached the pause, then checks it went no further.
    while (dispatch::now() < 1002) std::this_thread::yield();
    lateBeforeArrival = late.load();
    dispatch::mainAsync([&] { arrivedAt = dispatch::now(); });
  });
  EXPECT_TRUE(dispatch::runLoopRunFor(10, [&] { return late.load(); }));
  outside.join();
  EXPECT_FALSE(lateBeforeArrival);
  EXPECT_EQ(arrivedAt, 1002);
  EXPECT_EQ(dispatch::now(), 1004);
}

}  // namespace
