// The information property list linked into voice-helper, read back out of the built program.
#include "tests/support/executable_plist.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(VoiceInfoPlist, TheExecutableCarriesItsUsageDescriptions) {
  auto plist = support::elfSection(support::fileBytes(VOICE_HELPER), "__TEXT,__info_plist");
  ASSERT_TRUE(plist.has_value());
  EXPECT_EQ(plist->rfind("<?xml", 0), 0u);
  EXPECT_NE(plist->find("<plist version=\"1.0\">"), std::string::npos);
  const std::map<std::string, std::string> expected = {
      {"CFBundleIdentifier", "app.ovira.voice-helper"},
      {"CFBundleName", "Ovira"},
      {"NSSpeechRecognitionUsageDescription",
       "Ovira turns what you say into text for dictation and voice calls with your bots."},
      {"NSMicrophoneUsageDescription", "Ovira uses the microphone for dictation and voice calls with your bots."},
  };
  EXPECT_EQ(support::plistEntries(*plist), expected);
}

}  // namespace
