// Turning the host app's language tag into a supported recognizer locale.
#include "voice/language.h"

#include "platform/sim/world.h"
#include "tests/support/world_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageTag, NormalisesSeparatorsAndCase) {
  struct Case {
    std::string identifier, tag, language;
  };
  const Case cases[] = {
      {"en_US", "en-us", "en"},
      {"EN-us", "en-us", "en"},
      {"zh_Hant_TW", "zh-hant-tw", "zh"},
      {"-en-", "-en-", "en"},
      {"__fr__CA", "--fr--ca", "fr"},
      {"", "", ""},
      {"---", "---", ""},
      {"_", "-", ""},
      {"de", "de", "de"},
      {"\xc3\x89N", "\xc3\x89n", "\xc3\x89n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(voice::tag({c.identifier}), c.tag) << c.identifier;
    EXPECT_EQ(voice::languageOf(c.identifier), c.language) << c.identifier;
  }
}

TEST(ChooseLocale, ExactThenOwnRegionThenFirstByTag) {
  // The platform's set has no meaningful order; fr-FR first and en-US last on purpose.
  const std::vector<speech::Locale> supported = {{"fr_FR"}, {"en_GB"}, {"en_US"}};
  struct Case {
    std::string requested, current;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"EN_us", "fr_FR", "en_US"},                             // first choice
      {"en-us", "en_GB", "en_US"},                             // exact beats the user's own region
      {"en", "en_GB", "en_GB"},                                // second choice
      {"en", "fr_CA", "en_GB"},                                // third choice: en-gb sorts before en-us
      {"de", "de_DE", std::nullopt},                           // no supported locale of the language
      {"en-XX", "en_US", "en_US"},                             // unsupported region, own region speaks it
      {"en-XX", "fr_FR", "en_GB"},                             // own region speaks another language
      {"-en-", "en_US", "en_US"},                              // separators around the language do not matter
      {"", "en_US", std::nullopt},                             // no language
      {"--", "en_US", std::nullopt},                           // separators only
      {"--live", "en_US", std::nullopt}, {"en", "", "en_GB"},  // the current locale cannot be told
      {"fr", "en_US", "fr_FR"},
  };
  for (const auto& c : cases) {
    auto chosen = voice::chooseLocale(c.requested, supported, {c.current});
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << c.requested << " / " << c.current;
    if (chosen) {
      EXPECT_EQ(chosen->identifier, *c.chosen) << c.requested << " / " << c.current;
    }
  }
}

TEST(ChooseLocale, SortsByNormalisedTagNotByIdentifier) {
  // By raw identifier "en_US" < "en_gb" (capital letters first); by tag en-gb comes first.
  const std::vector<speech::Locale> supported = {{"en_US"}, {"en_gb"}};
  EXPECT_EQ(voice::chooseLocale("en", supported, {"fr_FR"})->identifier, "en_gb");
}

using RecognizerChoice = WorldTest;

TEST_F(RecognizerChoice, ReadsTheSupportedLocalesAndTheUserLocaleFromTheSystem) {
  useWorld(
      {{"locale", "en_GB"},
       {"speech", {{"locales", Json::array({"en_US", "en_GB", {{"identifier", "fr_FR"}, {"initFails", true}}})}}}});
  EXPECT_EQ(voice::recognizer("en")->locale().identifier, "en_GB");
  EXPECT_EQ(voice::recognizer("en-us")->locale().identifier, "en_US");
  // The system gives no recognizer for the chosen locale: none, no other locale instead.
  EXPECT_FALSE(voice::recognizer("fr").has_value());
  EXPECT_FALSE(voice::recognizer("de").has_value());
}

TEST_F(RecognizerChoice, AnEmptyWorldSupportsNothing) { EXPECT_FALSE(voice::recognizer("en-US").has_value()); }

}  // namespace
