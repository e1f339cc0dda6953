// Live transcription in the process, over worlds replaced between clips: each clip is transcribed
// from the world as it is then, and the calls it makes are counted in that world's counts.
#include "voice/live.h"
#include "platform/audio.h"
#include "platform/sim/world.h"
#include "platform/speech.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <optional>
#include <string>

namespace {

Json transcriberWorld(const char* locale, const char* text) {
  return Json{{"transcriber",
               {{"available", true},
                {"supportedLocales", {locale}},
                {"installedLocales", {locale}},
                {"results", {{{"text", text}, {"final", true}}}}}}};
}

// The transcript of a four-byte clip in `language`, fed through a pipe.
std::optional<std::string> transcribe(const char* language) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const char clip[4] = {1, 0, 2, 0};
  EXPECT_EQ(::write(fds[1], clip, sizeof clip), static_cast<ssize_t>(sizeof clip));
  ::close(fds[1]);
  auto transcript = voice::transcribeLive(language, fds[0]);
  ::close(fds[0]);
  return transcript;
}

TEST(LiveWorld, AReplacedWorldsTranscriberIsSeen) {
  sim::reset(transcriberWorld("en_US", "first"));
  EXPECT_EQ(transcribe("en_US"), "first");
  EXPECT_EQ(transcribe("en"), "first");

  sim::reset(transcriberWorld("de_DE", "zweite"));
  EXPECT_EQ(transcribe("en_US"), std::nullopt);
  EXPECT_EQ(transcribe("de-de"), "zweite");
  ASSERT_EQ(speech::live::installedLocales().size(), 1u);
  EXPECT_EQ(speech::live::installedLocales()[0].identifier, "de_DE");

  Json unavailable = transcriberWorld("de_DE", "zweite");
  unavailable["transcriber"]["available"] = false;
  sim::reset(unavailable);
  EXPECT_FALSE(speech::live::transcriberAvailable());
  EXPECT_EQ(transcribe("de_DE"), std::nullopt);

  Json failing = transcriberWorld("de_DE", "zweite");
  failing["transcriber"]["startFails"] = true;
  sim::reset(failing);
  EXPECT_EQ(transcribe("de_DE"), std::nullopt);

  failing["transcriber"].erase("startFails");
  failing["transcriber"]["finalizeFails"] = {{"domain", "D"}, {"code", 3}};
  sim::reset(failing);
  EXPECT_EQ(transcribe("de_DE"), std::nullopt);

  sim::reset(Json::object());
  EXPECT_FALSE(speech::live::transcriberAvailable());
  EXPECT_FALSE(speech::live::supportedLocale({"en_US"}).has_value());
  EXPECT_TRUE(speech::live::installedLocales().empty());
}

TEST(LiveWorld, AWorldChangedInMemoryIsSeenOnceToldOfTheChange) {
  sim::reset(transcriberWorld("en_US", "before"));
  EXPECT_EQ(transcribe("en_US"), "before");
  {
    auto guard = sim::lock();
    sim::world()["transcriber"]["results"] = Json::array({{{"text", "after"}, {"final", true}}});
    sim::changed();
  }
  EXPECT_EQ(transcribe("en_US"), "after");
}

TEST(LiveWorld, EachWorldCountsItsOwnCalls) {
  sim::reset(transcriberWorld("en_US", "one"));
  EXPECT_EQ(transcribe("en_US"), "one");
  EXPECT_EQ(transcribe("en_US"), "one");
  EXPECT_EQ(sim::counted("transcriber.supportedLocale"), 2u);
  EXPECT_EQ(sim::counted("transcriber.installedLocales"), 2u);

  sim::reset(transcriberWorld("en_US", "two"));
  EXPECT_EQ(sim::counted("transcriber.supportedLocale"), 0u);
  EXPECT_EQ(transcribe("en_US"), "two");
  EXPECT_EQ(sim::counted("transcriber.supportedLocale"), 1u);
  EXPECT_EQ(sim::counted("transcriber.installedLocales"), 1u);
}

TEST(LiveWorld, AReplacedWorldsAudioFailuresAreSeen) {
  sim::reset(transcriberWorld("en_US", "heard"));
  const auto format = audio::makeFormat(audio::CommonFormat::int16, voice::clipSampleRate, 1, false);
  ASSERT_TRUE(format.has_value());
  EXPECT_TRUE(audio::PCMBuffer::make(*format, 2).has_value());

  Json failing = transcriberWorld("en_US", "heard");
  failing["audio"] = {{"formatFails", true}};
  sim::reset(failing);
  EXPECT_FALSE(audio::makeFormat(audio::CommonFormat::int16, voice::clipSampleRate, 1, false).has_value());
  EXPECT_TRUE(audio::PCMBuffer::make(*format, 2).has_value());
  EXPECT_EQ(transcribe("en_US"), std::nullopt);

  failing["audio"] = {{"bufferFails", true}};
  sim::reset(failing);
  EXPECT_TRUE(audio::makeFormat(audio::CommonFormat::int16, voice::clipSampleRate, 1, false).has_value());
  EXPECT_FALSE(audio::PCMBuffer::make(*format, 2).has_value());
  EXPECT_EQ(transcribe("en_US"), std::nullopt);

  sim::reset(transcriberWorld("en_US", "heard"));
  EXPECT_EQ(transcribe("en_US"), "heard");
}

TEST(LiveWorld, ANewSixteenBitBufferHoldsSilence) {
  sim::reset(Json::object());
  const auto format = audio::makeFormat(audio::CommonFormat::int16, voice::clipSampleRate, 2, false);
  ASSERT_TRUE(format.has_value());
  auto buffer = audio::PCMBuffer::make(*format, 3);
  ASSERT_TRUE(buffer.has_value());
  for (std::uint32_t channel = 0; channel < 2; ++channel) {
    const std::int16_t* samples = buffer->int16ChannelData(channel);
    ASSERT_NE(samples, nullptr);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(samples[i], 0);
  }
  EXPECT_EQ(buffer->int16ChannelData(2), nullptr);
  const auto floats = audio::makeFormat(audio::CommonFormat::float32, voice::clipSampleRate, 1, false);
  ASSERT_TRUE(floats.has_value());
  auto floatBuffer = audio::PCMBuffer::make(*floats, 3);
  ASSERT_TRUE(floatBuffer.has_value());
  EXPECT_EQ(floatBuffer->int16ChannelData(0), nullptr);
}

}  // namespace
