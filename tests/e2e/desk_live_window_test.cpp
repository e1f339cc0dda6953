// The live window stream through real pipes: the start's refusals, the frames a scripted capture
// timeline turns into lines, and every way the stream ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/support/child.h"
#include "tests/support/desk_world.h"

namespace {

// Runs the helper in its streaming mode against a scripted capture and checks the JSON lines it
// writes, its exit status and what the simulation recorded. A world sets out pictures by time,
// optional changes while streaming, and a stop; `stream` runs it to the end and collects the
// results in `Streamed`. The tests cover the start, frame filtering, the ways a stream ends, and
// finally each call failing in turn. Exit status 1 means that the stream did not start; once it
// has started, each ending tested here gives 0.
constexpr int host = 100;
constexpr int app = 412;

using deskworld::windowEntry;

// `at` is in seconds on the capture's timeline, and `picture` is a key of the world's `images`.
Json sample(double at, const char* picture) { return {{"at", at}, {"image", picture}}; }

// App 412's window 304 at (0, 0, 800, 600) with the text "Doc\nSave\n"; pictures "a", "b", "c".
Json baseWorld() {
  return {{"osVersion", "14.0.0"},
          {"session", {{"CGSSessionScreenIsLocked", false}}},
          {"parentPid", host},
          {"trusted", true},
          {"windowList", {windowEntry(app, 304, {0, 0, 800, 600}), windowEntry(533, 305, {0, 0, 300, 300})}},
          {"accessibility",
           {{{"pid", app},
             {"windows",
              {{{"id", "win"},
                {"AXRole", "AXWindow"},
                {"AXTitle", "Doc"},
                {"frame", {0, 0, 800, 600}},
                {"children", {{{"id", "save"}, {"AXRole", "AXButton"}, {"AXTitle", "Save"}}}}}}}}}},
          {"images",
           {{"a", {{"fill", {200, 10, 10}}, {"recognized", {{"Doc", "D0c"}, {"Save"}}}}},
            {"b", {{"fill", {10, 200, 10}}, {"recognized", Json::array()}}},
            {"c", {{"fill", {10, 10, 200}}, {"recognized", {"Third"}}}}}},
          {"capture", {{"permitted", true}, {"samples", Json::array()}, {"stop", {{"at", 100}}}}}};
}

struct Streamed {
  // Starts at -1, a value that neither expected exit status matches.
  int status = -1;
  std::vector<Json> frames;
  std::string err;
  // The world file as read back after the run, including the `record` of events.
  Json world;
};

// Runs the helper once to its end. The lines are read until the output closes, then the status is
// collected, and only then is the world read back, because the counts are saved as the stream
// ends. `dir` is declared before `child` and so outlives it, keeping the file's directory while
// the process runs.
Streamed stream(const Json& world, std::vector<std::string> args = {"--live-window", "412", "304"}) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, world);
  e2e::Child child(DESK_HELPER, args, {{"SIM_WORLD", path}});
  Streamed s;
  while (auto line = child.readLine()) s.frames.push_back(Json::parse(*line));
  s.status = child.drain().status;
  s.err = child.errors();
  s.world = e2e::readWorld(path);
  return s;
}

// Uses `at`, so a frame without the key throws instead of passing as an empty text.
std::vector<std::string> recognized(const Streamed& s) {
  std::vector<std::string> out;
  for (const Json& f : s.frames) out.push_back(f.at("recognized").get<std::string>());
  return out;
}

// Four samples give three frames. The second "a" equals the frame before it and is dropped; the
// last "a" is sent again because the comparison is with "b", not with all earlier frames. A
// capture that stops with an error after starting still ends with status 0.
TEST(DeskLiveWindow, StreamsEachChangedFrameWithBothTexts) {
  Json w = baseWorld();
  w["capture"]["samples"] = {sample(0, "a"), sample(0.5, "a"), sample(1, "b"), sample(1.5, "a")};
  w["capture"]["stop"] = {{"at", 3}, {"error", {{"domain", "d"}, {"code", 5}}}};
  auto s = stream(w);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(recognized(s), (std::vector<std::string>{"Doc\nD0c\nSave", "", "Doc\nD0c\nSave"}));
  for (const Json& f : s.frames) {
    // Exactly text, recognized and jpeg: an extra key would fail here.
    EXPECT_EQ(f.size(), 3u);
    // The text comes from the accessibility tree, so it is the same for all pictures, even for
    // "b", where nothing is recognized.
    EXPECT_EQ(f.at("text"), "Doc\nSave\n");
    EXPECT_EQ(f.at("jpeg").get<std::string>().substr(0, 4), "/9j/");  // FF D8 FF
  }
  EXPECT_EQ(s.frames[0].at("jpeg"), s.frames[2].at("jpeg"));
  const Json& record = s.world.at("record");
  // One start and one set of counts: the capture is not restarted for new frames.
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[1]["event"], "capture.counts");
  // The interval is the fraction 1/2, half a second between frames. The full comparison also fails
  // on a setting that is added to the record.
  EXPECT_EQ(record[0], (Json{{"event", "capture.start"},
                             {"windowID", 304},
                             {"width", 800},
                             {"height", 600},
                             {"showsCursor", false},
                             {"minimumFrameInterval", {1, 2}},
                             {"queueDepth", 3},
                             {"queue", "frames"},
                             {"time", 1767225600}}));
}

// Sizes are scaled to fit 1024, cut down to whole pixels and kept at 1 or more. For 1024.4 by 10
// the factor is about 0.9996, and the height 9.996 becomes 9. For 1029.8 the scaled width ends
// just below 1024 and is cut to 1023. Windows that already fit are not enlarged.
TEST(DeskLiveWindow, CapturesAtMostTheLongerSideOf1024Pixels) {
  struct Case {
    std::vector<double> bounds;
    int width, height;
  } cases[] = {
      {{0, 0, 2048, 1024}, 1024, 512},  {{0, 0, 800, 600}, 800, 600},  {{0, 0, 0.5, 0.5}, 1, 1},
      {{0, 0, 1025, 1025}, 1024, 1024}, {{0, 0, 1024.4, 10}, 1024, 9}, {{0, 0, 1029.8, 10}, 1023, 9},
  };
  for (const auto& c : cases) {
    Json w = baseWorld();
    // Changes only the window list. The accessibility frame stays at 800 by 600, so the expected
    // sizes must come from the listed bounds.
    w["windowList"][0] = windowEntry(app, 304, c.bounds);
    auto s = stream(w);
    // Stops before `record[0]` is read if the capture did not start.
    ASSERT_EQ(s.world.at("record").size(), 2u);
    EXPECT_EQ(s.world["record"][0]["width"], c.width) << c.bounds[2];
    EXPECT_EQ(s.world["record"][0]["height"], c.height) << c.bounds[3];
  }
}

TEST(DeskLiveWindow, RefusalsAndFailuresOfTheStartExitOne) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    // Empty means the default arguments, window 304 of process 412. "Another owner" asks for
    // window 305 as process 412, although it belongs to 533.
    std::vector<std::string> args;
  } cases[] = {
      {"screen locked", [](Json& w) { w["session"]["CGSSessionScreenIsLocked"] = true; }, {}},
      {"no permission", [](Json& w) { w["capture"]["permitted"] = false; }, {}},
      {"the host app itself", nullptr, {"--live-window", "100", "304"}},
      {"content cannot be read", [](Json& w) { w["capture"]["contentFails"] = true; }, {}},
      {"no window at all", [](Json& w) { w["windowList"] = Json::array(); }, {}},
      {"another owner", nullptr, {"--live-window", "412", "305"}},
      {"no owner", [](Json& w) { w["windowList"][0].erase("kCGWindowOwnerPID"); }, {}},
      {"output cannot be added",
       [](Json& w) {
         w["capture"]["addOutputFails"] = {{"domain", "d"}, {"code", 2}};
       },
       {}},
      {"capture cannot start", [](Json& w) { w["capture"]["startFails"] = true; }, {}},
  };
  for (const auto& c : cases) {
    Json w = baseWorld();
    // A picture is ready in each case, so an empty output shows the refusal and not a lack of
    // input.
    w["capture"]["samples"] = {sample(0, "a")};
    if (c.change) c.change(w);
    auto s = c.args.empty() ? stream(w) : stream(w, c.args);
    EXPECT_EQ(s.status, 1) << c.name;
    EXPECT_TRUE(s.frames.empty()) << c.name;
    EXPECT_EQ(s.err, "") << c.name;
  }
}

// The first nine samples are each unusable in a different way: a wrong or missing status,
// malformed attachments, no image, failed rendering, or a JPEG that is too large. None ends the
// stream, as the two good samples after them still arrive.
TEST(DeskLiveWindow, IgnoredSamplesWriteNothingAndTheStreamGoesOn) {
  Json w = baseWorld();
  // One byte more than the accepted size of "limit", which places the bound between 524287 and
  // 524288 bytes.
  w["images"]["huge"] = {{"noise", 1}, {"jpegSize", 524288}};
  w["images"]["limit"] = {{"noise", 2}, {"jpegSize", 524287}};
  w["images"]["broken"] = {{"renderFails", true}};
  w["capture"]["samples"] = {
      {{"at", 0}, {"image", "a"}, {"status", 1}},
      {{"at", 0.5}, {"image", "a"}, {"attachments", nullptr}},
      {{"at", 1}, {"image", "a"}, {"attachments", Json::array()}},
      {{"at", 1.5}, {"image", "a"}, {"attachments", {7}}},
      {{"at", 2}, {"image", "a"}, {"attachments", {Json::object()}}},
      {{"at", 2.5}, {"image", "a"}, {"status", 0.0}},
      {{"at", 3}, {"image", nullptr}},
      {{"at", 3.5}, {"image", "broken"}},
      {{"at", 4}, {"image", "huge"}},
      sample(4.5, "c"),
      sample(5, "limit"),
  };
  w["capture"]["stop"] = {{"at", 6}};
  auto s = stream(w);
  EXPECT_EQ(s.status, 0);
  ASSERT_EQ(s.frames.size(), 2u);
  EXPECT_EQ(s.frames[0]["recognized"], "Third");
  // Base64 turns each started group of three bytes into four characters: 524289 / 3 * 4 = 699052,
  // so the picture was sent whole.
  EXPECT_EQ(s.frames[1]["jpeg"].get<std::string>().size(), (524287 + 2) / 3 * 4);
}

// The change comes at 1.5, after "a" was sent and its repeat at 1 was dropped. The new picture at
// 2 makes the helper look again, find that it may not go on, and end without sending "b" or "c".
// Such an ending is not a failure, hence status 0.
TEST(DeskLiveWindow, ChangesWhileStreamingEndTheStreamWithStatusZero) {
  struct Case {
    const char* name;
    Json patch;
  } cases[] = {
      {"the screen locks", {{{"op", "replace"}, {"path", "/session/CGSSessionScreenIsLocked"}, {"value", true}}}},
      {"a password field appears",
       {{{"op", "add"},
         {"path", "/accessibility/0/windows/0/children/-"},
         {"value", {{"AXRole", "AXTextField"}, {"AXSubrole", "AXSecureTextField"}}}}}},
      {"the window closes", {{{"op", "remove"}, {"path", "/windowList/0"}}}},
  };
  for (const auto& c : cases) {
    Json w = baseWorld();
    w["capture"]["samples"] = {sample(0, "a"), sample(1, "a"), sample(2, "b"), sample(3, "c")};
    w["capture"]["timeline"] = {{{"at", 1.5}, {"patch", c.patch}}};
    auto s = stream(w);
    EXPECT_EQ(s.status, 0) << c.name;
    EXPECT_EQ(recognized(s), std::vector<std::string>{"Doc\nD0c\nSave"}) << c.name;
  }
}

// Both a null result and a failed recognition for "b" end the stream. This differs from the empty
// list "b" has in the base world, which is sent as a frame with empty text.
TEST(DeskLiveWindow, RecognitionThatFailsOrFindsNothingEndsTheStream) {
  for (Json recognizedValue : {Json(nullptr), Json("fails")}) {
    Json w = baseWorld();
    if (recognizedValue.is_null())
      w["images"]["b"]["recognized"] = nullptr;
    else
      w["images"]["b"]["recognizeFails"] = {{"domain", "v"}, {"code", 3}};
    // "c" has a valid result, so its absence shows that the stream ended at "b" and did not just
    // skip it.
    w["capture"]["samples"] = {sample(0, "a"), sample(1, "b"), sample(2, "c")};
    auto s = stream(w);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(recognized(s), std::vector<std::string>{"Doc\nD0c\nSave"});
  }
}

// The 100 samples cover about ten seconds, half with "a" and half with "b". Repeats of a picture
// are dropped as unchanged, which leaves one line for each of the two.
TEST(DeskLiveWindow, SamplesComeAtMostEveryHalfSecondAndAtMostThreeWait) {
  Json w = baseWorld();
  // A picture every 0.1 s for 10 s: held to one delivery every half second, the latest content.
  w["capture"]["samples"] = {{{"at", 0}, {"image", "a"}, {"repeat", 50}, {"every", 0.1}},
                             {{"at", 5}, {"image", "b"}, {"repeat", 50}, {"every", 0.1}}};
  w["capture"]["stop"] = {{"at", 20}};
  auto s = stream(w);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(recognized(s), (std::vector<std::string>{"Doc\nD0c\nSave", ""}));
}

// The counts the stream saved as it ended.
Json counts(const Streamed& s) {
  for (const Json& r : s.world.at("record"))
    if (r.at("event") == "capture.counts") return r.at("counts");
  return nullptr;
}

// Compares a run of one sample with a run of ten equal ones. Each sample is still rendered, as the
// comparison needs the JPEG, but recognition and the accessibility walk happen once.
TEST(DeskLiveWindow, AnUnchangedFrameIsRenderedAndComparedAndAsksNothingElse) {
  auto run = [](int repeat) {
    Json w = baseWorld();
    // Half a second apart matches the capture's frame interval, so all ten samples are delivered
    // and none is held back.
    w["capture"]["samples"] = {{{"at", 0}, {"image", "a"}, {"repeat", repeat}, {"every", 0.5}}};
    return stream(w);
  };
  const Streamed once = run(1);
  const Streamed tenTimes = run(10);
  EXPECT_EQ(recognized(tenTimes), std::vector<std::string>{"Doc\nD0c\nSave"});
  const Json one = counts(once), ten = counts(tenTimes);
  ASSERT_TRUE(one.is_object());
  ASSERT_TRUE(ten.is_object());
  EXPECT_EQ(ten["capture.sample"], 10);
  EXPECT_EQ(ten["image.jpeg"], 10);
  EXPECT_EQ(ten["vision.perform"], 1);
  // Without this check the equality below would also hold if neither run made a request.
  EXPECT_GT(one["ax.request:412"].get<int>(), 0);
  // The walk of the one frame sent, and not one request for the nine unchanged ones.
  EXPECT_EQ(ten["ax.request:412"], one["ax.request:412"]);
  // The key is absent when nothing was dropped, so a value of zero is not what to look for.
  EXPECT_FALSE(ten.contains("capture.dropped"));
}

// Uses Tesseract in place of the scripted results. Of three samples two are read: the repeated
// "printed" picture is dropped before recognition, and "blank" is sent with empty text because it
// differs from the frame before.
TEST(DeskLiveWindow, TheRealEngineReadsThePrintedTextInTheFrameSent) {
  Json w = baseWorld();
  w["recognizer"] = "tesseract";
  w["images"]["printed"] = {{"text", {"Invoice 2041", "Total 318.40 EUR"}}, {"textSize", 28}};
  w["images"]["blank"] = Json::object();
  w["capture"]["samples"] = {sample(0, "printed"), sample(0.5, "printed"), sample(1, "blank")};
  w["capture"]["stop"] = {{"at", 2}};
  auto s = stream(w);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(recognized(s), (std::vector<std::string>{"Invoice 2041\nTotal 318.40 EUR", ""}));
  EXPECT_EQ(counts(s)["vision.tesseract"], 2);
}

TEST(DeskLiveWindow, ClosingInputEndsTheStreamWithStatusZero) {
  e2e::TempDir dir;
  Json live = baseWorld();
  live["capture"]["samples"] = {sample(0, "a")};
  // Without a scripted stop, closing the input is what ends this stream.
  live["capture"].erase("stop");
  e2e::Child child(DESK_HELPER, {"--live-window", "412", "304"}, {{"SIM_WORLD", e2e::writeWorld(dir, live)}});
  // Waits for a frame first, so the input is closed while the stream is running; the next test
  // covers closing it during the start.
  auto line = child.readJson();
  ASSERT_TRUE(line);
  EXPECT_EQ((*line)["recognized"], "Doc\nD0c\nSave");
  auto exit = child.finish();
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(child.rest(), "");
}

TEST(DeskLiveWindow, ClosingInputWhileTheStreamStartsEndsWithStatusZero) {
  Json w = baseWorld();
  w["capture"]["samples"] = {sample(0, "a")};
  // The request for shareable content stays unanswered, so the start cannot complete and no frame
  // is due. Closing the input must still end the process, with status 0 and not the 1 of a failed
  // start.
  w["capture"]["contentHangs"] = true;
  w["capture"].erase("stop");
  e2e::TempDir dir;
  e2e::Child child(DESK_HELPER, {"--live-window", "412", "304"}, {{"SIM_WORLD", e2e::writeWorld(dir, w)}});
  auto exit = child.finish();
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(child.rest(), "");
  EXPECT_EQ(child.errors(), "");
}

// Every call of the stream's start and of each frame, failed one at a time through the world's
// faults: a start that fails exits 1 with nothing written; a sample whose attachments, image or
// rendering fail is skipped; a failed recognition ends the stream. Never a frame the clean run did
// not give.
TEST(DeskLiveWindowFaultWalk, EachCallFailedOnItsOwn) {
  Json w = baseWorld();
  w["capture"]["samples"] = {sample(0, "a"), sample(1, "b"), sample(2, "a"), sample(3, "c")};
  w["capture"]["stop"] = {{"at", 5}};
  // The run without faults is the baseline: all four samples differ from the one before, so it
  // gives four frames. The asserts stop the test if the baseline does not hold.
  const Streamed clean = stream(w);
  ASSERT_EQ(clean.status, 0);
  ASSERT_EQ(clean.frames.size(), 4u);
  struct Call {
    const char* name;
    std::vector<int> codes;  // 0: a call whose failure is an absent answer
    bool startFails;         // failed, the stream does not start
  } calls[] = {
      {"capture.preflightScreenCaptureAccess", {0}, true},
      // SCStreamError's user declined, failed to start, missing entitlements; a plain failure.
      {"capture.shareableContent", {1, -3801, -3802, -3803}, true},
      {"capture.addScreenOutput", {1, -3802}, true},
      {"capture.startCapture", {1, -3801, -3802}, true},
      {"capture.sampleAttachments", {0}, false},
      {"capture.imageBuffer", {0}, false},
      {"image.jpegRepresentation", {0}, false},
      {"vision.perform", {1, -1}, false},
  };
  for (const Call& call : calls) {
    for (int code : call.codes) {
      // Has no upper bound: `nth` grows until the run records no fault, which means that the
      // helper makes the call fewer than `nth` times.
      for (int nth = 1;; ++nth) {
        Json faulty = w;
        faulty["faults"] = {{{"call", call.name}, {"nth", nth}, {"code", code}}};
        const Streamed s = stream(faulty);
        bool faulted = false;
        for (const Json& r : s.world.at("record")) faulted = faulted || r.at("event") == "fault";
        if (!faulted) {
          // A call that is not reached even at `nth` 1 fails the test, so a misspelled or no
          // longer used name cannot pass unnoticed.
          EXPECT_GT(nth, 1) << "the stream never makes " << call.name;
          break;
        }
        SCOPED_TRACE(std::string(call.name) + " #" + std::to_string(nth) + " code " + std::to_string(code));
        EXPECT_EQ(s.err, "");
        if (call.startFails) {
          EXPECT_EQ(s.status, 1);
          EXPECT_TRUE(s.frames.empty());
        } else {
          EXPECT_EQ(s.status, 0);
          // Each of these faults costs at least one frame. If the second sample, "b", is skipped,
          // the "a" after it equals the last frame sent and is dropped too, leaving "a" and "c".
          // If recognition fails at "b", only the first "a" remains.
          EXPECT_LT(s.frames.size(), clean.frames.size());
          for (const Json& f : s.frames)
            EXPECT_NE(std::find(clean.frames.begin(), clean.frames.end(), f), clean.frames.end()) << f;
        }
        // Stops at the first failing combination, since the further ones would mostly repeat the
        // same message.
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
