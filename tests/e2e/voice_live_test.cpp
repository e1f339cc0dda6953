// voice-helper --live: one raw clip on standard input, one transcript line on standard output.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace {

constexpr std::size_t maxClip = 960000;

Json liveWorld() {
  return {
      {"osVersion", "26.0.0"},
      {"transcriber",
       {{"available", true},
        {"supportedLocales", Json::array({"en_US", "en_GB", "fr_FR"})},
        {"installedLocales", Json::array({"en_US", "fr_FR"})},
        {"results", Json::array({{{"text", " A"}, {"final", true}},
                                 {{"text", "not this"}, {"final", false}},
                                 {{"text", " B \n"}, {"final", true}}})}}},
  };
}

// A clip of `bytes` bytes of a recognisable 16-bit pattern.
std::string clip(std::size_t bytes) {
  std::string out(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((i * 37 + 11) & 0xff);
  return out;
}

struct Outcome {
  e2e::Run run;
  Json world;
};

Outcome live(const Json& world, const std::string& language, std::string_view input) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, world);
  Outcome o{e2e::run(VOICE_HELPER, {"--live", language}, {{"SIM_WORLD", path}}, input), {}};
  o.world = e2e::readWorld(path);
  return o;
}

const Json* analysed(const Json& world) {
  if (!world.contains("record")) return nullptr;
  for (const auto& r : world["record"])
    if (r["event"] == "transcriber.analyze") return &r;
  return nullptr;
}

TEST(VoiceLive, FinalResultsAreJoinedTrimmedAndPrintedAsOneLine) {
  auto o = live(liveWorld(), "en_US", clip(32000));
  EXPECT_EQ(o.run.exit.status, 0);
  EXPECT_EQ(o.run.out, "A B\n");
  EXPECT_EQ(o.run.err, "");
  // No permission is asked for a recorded clip, though neither has been determined.
  for (const auto& r : o.world["record"]) {
    EXPECT_NE(r["event"], "speech.requestAuthorization");
    EXPECT_NE(r["event"], "audio.requestAccess");
  }
  const Json* a = analysed(o.world);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ((*a)["frames"], 16000);
  EXPECT_EQ((*a)["locale"], "en_US");
  // The samples reach the analyser unchanged: little-endian 16-bit, as the clip holds them.
  const std::string c = clip(8);
  for (int i = 0; i < 4; ++i) {
    const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(c[2 * i]) |
                                                  (static_cast<unsigned char>(c[2 * i + 1]) << 8));
    EXPECT_EQ((*a)["firstSamples"][i], sample);
  }
}

TEST(VoiceLive, ClipLengthRules) {
  struct Case {
    std::size_t bytes;
    bool transcribed;
  };
  const Case cases[] = {
      {maxClip, true}, {2, true},  {maxClip - 2, true}, {maxClip + 2, false}, {maxClip + 1, false},
      {3, false},      {1, false}, {0, false},          {3 * maxClip, false},
  };
  for (const auto& c : cases) {
    auto o = live(liveWorld(), "en_US", clip(c.bytes));
    EXPECT_EQ(o.run.exit.status, c.transcribed ? 0 : 1) << c.bytes;
    EXPECT_EQ(o.run.out, c.transcribed ? "A B\n" : "") << c.bytes;
    EXPECT_EQ(o.run.err, "") << c.bytes;
    EXPECT_EQ(analysed(o.world) != nullptr, c.transcribed) << c.bytes;
    if (c.transcribed) {
      EXPECT_EQ((*analysed(o.world))["frames"], c.bytes / 2);
    }
  }
}

TEST(VoiceLive, AnEmptyTranscriptIsStillALine) {
  Json w = liveWorld();
  w["transcriber"]["results"] =
      Json::array({{{"text", " \t\u2028"}, {"final", true}}, {{"text", "x"}, {"final", false}}});
  auto o = live(w, "en_US", clip(2));
  EXPECT_EQ(o.run.exit.status, 0);
  EXPECT_EQ(o.run.out, "\n");
  w["transcriber"]["results"] = Json::array();
  o = live(w, "en_US", clip(2));
  EXPECT_EQ(o.run.exit.status, 0);
  EXPECT_EQ(o.run.out, "\n");
}

TEST(VoiceLive, TrimsOnlyTheEndsOfTheWholeTranscript) {
  Json w = liveWorld();
  w["transcriber"]["results"] = Json::array({{{"text", "\u3000 one "}, {"final", true}},
                                             {{"text", " two\u00a0"}, {"final", true}},
                                             {{"text", "\u0085"}, {"final", true}}});
  auto o = live(w, "en_US", clip(2));
  EXPECT_EQ(o.run.out, "one  two\n");
}

TEST(VoiceLive, ALineBreakInsideTheTranscriptDoesNotCutTheLineShort) {
  Json w = liveWorld();
  w["transcriber"]["results"] =
      Json::array({{{"text", "first line\n"}, {"final", true}}, {{"text", "second line\r\n"}, {"final", true}}});
  auto o = live(w, "en_US", clip(2));
  EXPECT_EQ(o.run.exit.status, 0);
  EXPECT_EQ(o.run.out, "first line second line\n");
}

TEST(VoiceLive, ConditionsThatPreventATranscriptExitOneWithoutOutput) {
  struct Case {
    const char* name;
    Json change;  // merged into the world
    std::string language;
    bool readsInput;
  };
  const Case cases[] = {
      {"system too old", {{"osVersion", "15.4.0"}}, "en_US", false},
      {"system version unknown", {{"osVersion", nullptr}}, "en_US", false},
      {"transcriber unavailable", {{"transcriber", {{"available", false}}}}, "en_US", false},
      {"no supported equivalent", Json::object(), "de_DE", false},
      {"model not installed", Json::object(), "en_GB", false},
      {"empty language", Json::object(), "", false},
      {"format refused", {{"audio", {{"formatFails", true}}}}, "en_US", true},
      {"buffer refused", {{"audio", {{"bufferFails", true}}}}, "en_US", true},
      {"analyser fails to start",
       {{"transcriber", {{"startFails", {{"domain", "SFSpeechErrorDomain"}, {"code", 3}}}}}},
       "en_US",
       true},
      {"result sequence fails", {{"transcriber", {{"resultsFail", true}}}}, "en_US", true},
      {"finalisation fails", {{"transcriber", {{"finalizeFails", true}}}}, "en_US", true},
  };
  for (const auto& c : cases) {
    Json w = liveWorld();
    w.merge_patch(c.change);
    auto o = live(w, c.language, clip(3200));
    EXPECT_EQ(o.run.exit.status, 1) << c.name;
    EXPECT_EQ(o.run.out, "") << c.name;
    EXPECT_EQ(o.run.err, "") << c.name;
  }
}

TEST(VoiceLive, AMissingModelExitsWithoutReadingStandardInput) {
  e2e::TempDir dir;
  // Standard input stays open and empty: a helper that read it would wait for its end.
  for (const char* language : {"en_GB", "de_DE"}) {
    e2e::Child child(VOICE_HELPER, {"--live", language}, {{"SIM_WORLD", e2e::writeWorld(dir, liveWorld())}});
    auto exit = child.drain();
    EXPECT_EQ(exit.status, 1) << language;
    EXPECT_EQ(child.rest(), "") << language;
  }
}

TEST(VoiceLive, LanguageIsTakenAsGivenAndMatchedByTheTranscriber) {
  // The transcriber's own equivalence matches en-us to en_US; a bare fr stands for fr_FR.
  for (const char* language : {"en_US", "en-us", "fr"}) {
    auto o = live(liveWorld(), language, clip(2));
    EXPECT_EQ(o.run.exit.status, 0) << language;
    EXPECT_EQ(o.run.out, "A B\n") << language;
  }
}

// This process's resident memory now, in kB.
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST(VoiceLive, MemoryStaysBoundedWhenTheHostSendsFarTooMuch) {
  // 256 MB offered in pieces: the helper stops reading one byte past the limit and exits. A
  // forked child's peak starts at the memory it was forked with, so the bound sits on top of the
  // test's own; reading everything would take a quarter of a gigabyte.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long ownKb = 64 * 1024;  // the sanitizers' shadow memory adds its own
#else
  constexpr long ownKb = 16 * 1024;
#endif
  e2e::TempDir dir;
  const long forkedWithKb = residentKb();
  e2e::Child child(VOICE_HELPER, {"--live", "en_US"}, {{"SIM_WORLD", e2e::writeWorld(dir, liveWorld())}});
  std::thread writer([&] {
    const std::string piece = clip(64 * 1024);
    for (int i = 0; i < 4096; ++i) child.write(piece);
    child.closeInput();
  });
  auto exit = child.drain();
  writer.join();
  EXPECT_EQ(exit.status, 1);
  EXPECT_EQ(child.rest(), "");
  EXPECT_LT(exit.maxRssKb, std::max(forkedWithKb, ownKb) + ownKb);
}

}  // namespace
