// "location access" and "location current" through the built helper, against world files. The
// waits (85 s for the prompt, 20 s for a fix) pass on the simulated clock.
#include "tests/pim/world_run.h"

#include "platform/dates.h"

#include <gtest/gtest.h>

namespace pimtest {
namespace {

const Json failed = {{"error", "failed"}};
const Json denied = {{"error", "denied"}};
// World clock values are seconds since 1970; expected times in the tests below are counted from
// here.
constexpr double start = 1773046800;  // 2026-03-09T09:00:00Z

// A world whose clock starts at `start`, so that calls() can turn the recorded absolute clocks
// into offsets such as 19.9.
struct LocationWorld : WorldRun {
  explicit LocationWorld(Json section) {
    world["clock"] = start;
    world["location"] = std::move(section);
  }
  // When (seconds after the start) each recorded call of this name happened.
  std::vector<double> calls(const std::string& event) const {
    std::vector<double> out;
    for (const Json& e : recorded(event)) out.push_back(e["clock"].get<double>() - start);
    return out;
  }
};

// Writes both permission keys last, so they replace any the caller passed in `more`.
Json granted(Json more = Json::object()) {
  more["servicesEnabled"] = true;
  more["authorization"] = "authorized";
  return more;
}

Json fixAt(double at, Json location) { return {{"at", at}, {"locations", Json::array({std::move(location)})}}; }

// The prompt appears only when services are on and the status is undecided, whether stated or left
// out; the other states are answered without it. The time limit is 85 s, so an answer at 84.9 s
// counts and one at 86 s gives `failed`. A status may be a number or a name: an untouched 2 stays
// 2 in the world, while a prompt answer of 3 is kept as "authorized".
TEST(LocationAccess, AnswersFromTheStatusOrThePrompt) {
  struct Case {
    std::string name;
    Json section;
    Json answer;
    bool prompted;
    Json kept;
  } cases[] = {
      {"authorized", granted(), {{"ok", true}}, false, "authorized"},
      {"services off",
       {{"authorization", "notDetermined"}, {"prompt", {{"answer", "authorized"}}}},
       denied,
       false,
       "notDetermined"},
      {"restricted", {{"servicesEnabled", true}, {"authorization", "restricted"}}, denied, false, "restricted"},
      {"denied", {{"servicesEnabled", true}, {"authorization", 2}}, denied, false, 2},
      {"when in use is not authorized", {{"servicesEnabled", true}, {"authorization", 4}}, denied, false, 4},
      {"authorized with services off", {{"authorization", "authorized"}}, denied, false, "authorized"},
      {"allowed after ten seconds",
       {{"servicesEnabled", true}, {"prompt", {{"answer", "authorized"}, {"after", 10}}}},
       {{"ok", true}},
       true,
       "authorized"},
      {"allowed just in time",
       {{"servicesEnabled", true}, {"prompt", {{"answer", 3}, {"after", 84.9}}}},
       {{"ok", true}},
       true,
       "authorized"},
      {"refused",
       {{"servicesEnabled", true}, {"prompt", {{"answer", "denied"}, {"after", 3}}}},
       denied,
       true,
       "denied"},
      {"allowed only when in use",
       {{"servicesEnabled", true}, {"prompt", {{"answer", "authorizedWhenInUse"}}}},
       denied,
       true,
       "authorizedWhenInUse"},
      {"never answered",
       {{"servicesEnabled", true}, {"authorization", "notDetermined"}},
       failed,
       true,
       "notDetermined"},
      {"answered too late",
       {{"servicesEnabled", true}, {"prompt", {{"answer", "authorized"}, {"after", 86}}}},
       failed,
       true,
       nullptr},
  };
  for (const auto& c : cases) {
    LocationWorld w(c.section);
    EXPECT_EQ(w.ask("location", "access"), c.answer) << c.name;
    EXPECT_EQ(w.calls("location.requestWhenInUseAuthorization").size(), c.prompted ? 1u : 0u) << c.name;
    // A missing key reads as null here. That is the expected state of "answered too late", whose
    // section names no authorization and whose prompt was not answered within the wait.
    EXPECT_EQ(w.worldAfter()["location"].value("authorization", Json()), c.kept) << c.name;
    EXPECT_EQ(w.calls("location.startUpdatingLocation").size(), 0u) << c.name;
  }
}

// The three sections are an undecided status whose prompt would be allowed, a granted status with
// services off, and permission only while in use.
TEST(LocationCurrent, WithoutThePermissionNothingIsAskedOrStarted) {
  for (Json section :
       {Json{{"servicesEnabled", true}, {"prompt", {{"answer", "authorized"}}}}, Json{{"authorization", "authorized"}},
        Json{{"servicesEnabled", true}, {"authorization", "authorizedWhenInUse"}}}) {
    // A fix ready after one second makes sure that `denied` comes from the permission check and
    // not from a lack of fixes.
    section["updates"] = {fixAt(1, {{"latitude", 1}, {"longitude", 2}})};
    LocationWorld w(section);
    EXPECT_EQ(w.ask("location", "current"), denied) << section;
    EXPECT_EQ(w.recorded("location.requestWhenInUseAuthorization"), Json::array());
    EXPECT_EQ(w.recorded("location.startUpdatingLocation"), Json::array());
  }
}

TEST(LocationCurrent, AnswersAFreshFixAndStopsUpdates) {
  // The fix arrives 0.1 s before the 20 s limit. Its capturedAt of 09:00:19 shows that the
  // fraction of a second is cut off, not rounded.
  LocationWorld w(granted(
      {{"updates", {fixAt(19.9, {{"latitude", 52.520008}, {"longitude", 13.404954}, {"horizontalAccuracy", 65}})}}}));
  EXPECT_EQ(w.ask("location", "current"), (Json{{"ok",
                                                 {{"latitude", 52.520008},
                                                  {"longitude", 13.404954},
                                                  {"capturedAt", "2026-03-09T09:00:19Z"},
                                                  {"accuracyMeters", 65}}}}));
  Json started = w.recorded("location.startUpdatingLocation");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["desiredAccuracy"], 100.0);
  ASSERT_EQ(w.calls("location.stopUpdatingLocation").size(), 1u);
  // The clock is near 1.77e9, where neighbouring doubles lie about 2.4e-7 apart, so differences
  // are compared within 1e-6 instead of exactly.
  EXPECT_NEAR(w.calls("location.stopUpdatingLocation")[0], 19.9, 1e-6);
}

// A fix counts when it is at most 30 s old and at most 1 s ahead, both ends included. The text
// time stamp 08:59:40 is 25 s old when it is delivered at 09:00:05. A negative accuracy rejects
// the fix, while accuracy 0 keeps it but yields no accuracyMeters value.
TEST(LocationCurrent, OnlyFreshFixesWithAnAccuracyCount) {
  struct Case {
    std::string name;
    Json location;  // delivered 5 s after the start
    Json answer;    // the record's accuracy, or the error
  } cases[] = {
      {"30 seconds old", {{"age", 30}, {"horizontalAccuracy", 10}}, 10},
      {"31 seconds old", {{"age", 31}, {"horizontalAccuracy", 10}}, failed},
      {"30.5 seconds old", {{"age", 30.5}, {"horizontalAccuracy", 10}}, failed},
      {"one second ahead", {{"age", -1}, {"horizontalAccuracy", 10}}, 10},
      {"1.5 seconds ahead", {{"age", -1.5}, {"horizontalAccuracy", 10}}, failed},
      {"time stamp as text", {{"timestamp", "2026-03-09T08:59:40Z"}, {"horizontalAccuracy", 10}}, 10},
      {"negative accuracy", {{"horizontalAccuracy", -1}}, failed},
      {"accuracy 0", {{"horizontalAccuracy", 0}}, nullptr},
  };
  for (const auto& c : cases) {
    Json location = c.location;
    location["latitude"] = 48.1;
    location["longitude"] = 11.5;
    LocationWorld w(granted({{"updates", {fixAt(5, location)}}}));
    Json answer = w.ask("location", "current");
    // An object stands for an expected error; a number or null is the accuracy of an accepted fix.
    if (c.answer.is_object()) {
      EXPECT_EQ(answer, c.answer) << c.name;
      EXPECT_NEAR(w.calls("location.stopUpdatingLocation").at(0), 20, 0.1 + 1e-6) << c.name;  // waited to the end
    } else {
      ASSERT_TRUE(answer.contains("ok")) << c.name << answer;
      EXPECT_EQ(answer["ok"].value("accuracyMeters", Json()), c.answer) << c.name;
      EXPECT_EQ(answer["ok"]["latitude"], 48.1) << c.name;
    }
  }
}

TEST(LocationCurrent, TheNewestAcceptableFixOfABatchWinsAndAStaleBatchClearsIt) {
  const Json good = {{"latitude", 1}, {"longitude", 1}, {"horizontalAccuracy", 5}};
  const Json older = {{"latitude", 2}, {"longitude", 2}, {"horizontalAccuracy", 5}, {"age", 10}};
  const Json stale = {{"latitude", 3}, {"longitude", 3}, {"horizontalAccuracy", 5}, {"age", 45}};
  const Json invalid = {{"latitude", 4}, {"longitude", 4}, {"horizontalAccuracy", -1}};
  {
    // `good` is newer than `older` and so wins from the middle of the batch; `invalid`, with its
    // negative accuracy, is passed over although it comes last.
    LocationWorld w(granted({{"updates", {{{"at", 2}, {"locations", {older, good, invalid}}}}}}));
    EXPECT_EQ(w.ask("location", "current")["ok"]["latitude"], 1);
  }
  {
    // At 45 s `stale` is too old, which leaves the 10 s old fix as the answer.
    LocationWorld w(granted({{"updates", {{{"at", 2}, {"locations", {older, stale}}}}}}));
    EXPECT_EQ(w.ask("location", "current")["ok"]["latitude"], 2);
  }
  {
    // Both batches arrive in one turn of the run loop: the second takes the first one's fix away.
    LocationWorld w(granted({{"updates", {fixAt(2, good), fixAt(2, stale), fixAt(25, good)}}}));
    // The good fix at 25 s comes after the 20 s limit and cannot save the answer.
    EXPECT_EQ(w.ask("location", "current"), failed);
  }
}

// Each case has a failure at 3 s and a usable fix at 8 s, so the stop time tells which of the two
// ended the wait. Code 0 is passed over only when no other domain is named. For code 1 the answer
// follows the permission state at that moment: `denied` if authorization or services are gone,
// `failed` if both are intact.
TEST(LocationCurrent, FailuresEndTheWaitExceptLocationUnknown) {
  const Json fix = {{"latitude", 1}, {"longitude", 1}, {"horizontalAccuracy", 5}};
  struct Case {
    std::string name;
    Json failure;  // at 3 s; a fix follows at 8 s
    Json answer;
    double stoppedAt;
  } cases[] = {
      {"location unknown",
       {{"code", 0}},
       {{"ok", {{"latitude", 1}, {"longitude", 1}, {"capturedAt", "2026-03-09T09:00:08Z"}, {"accuracyMeters", 5}}}},
       8},
      {"network", {{"code", 2}}, failed, 3},
      {"code 0 of another domain", {{"domain", "NSURLErrorDomain"}, {"code", 0}}, failed, 3},
      {"denied with the permission gone", {{"code", 1}, {"authorization", "denied"}}, denied, 3},
      {"services turned off", {{"code", 1}, {"servicesEnabled", false}}, denied, 3},
      {"denied with the permission intact", {{"code", 1}}, failed, 3},
  };
  for (const auto& c : cases) {
    Json failure = c.failure;
    failure["at"] = 3;
    LocationWorld w(granted({{"updates", {fixAt(8, fix)}}, {"failures", {failure}}}));
    EXPECT_EQ(w.ask("location", "current"), c.answer) << c.name;
    ASSERT_EQ(w.calls("location.stopUpdatingLocation").size(), 1u) << c.name;
    EXPECT_NEAR(w.calls("location.stopUpdatingLocation")[0], c.stoppedAt, 1e-6) << c.name;
  }
}

TEST(LocationCurrent, NoFixWithinTwentySecondsFails) {
  const Json fix = {{"latitude", 1}, {"longitude", 1}, {"horizontalAccuracy", 5}};
  // The late fix is at 20.2 s, beyond the last possible slice end of 20.1 s, so it stays out even
  // when the wait overruns by a full slice.
  for (Json updates : {Json::array(), Json::array({fixAt(20.2, fix)})}) {
    LocationWorld w(granted({{"updates", updates}}));
    EXPECT_EQ(w.ask("location", "current"), failed) << updates;
    ASSERT_EQ(w.calls("location.stopUpdatingLocation").size(), 1u);
    const double stopped = w.calls("location.stopUpdatingLocation")[0];
    EXPECT_GE(stopped, 20 - 1e-6);
    EXPECT_LE(stopped, 20.1 + 1e-6);  // never more than one slice past the time-out
  }
}

}  // namespace
}  // namespace pimtest
