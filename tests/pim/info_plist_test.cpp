// The information property list linked into the built pim-helper, read back out of the program, and
// the entitlements it is signed with.
#include "tests/support/executable_plist.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#ifndef PIM_HELPER
#error PIM_HELPER names the built helper
#endif

namespace {

using support::elfSection;
using support::fileBytes;
using support::plistEntries;

TEST(InfoPlist, IsLinkedIntoTheProgram) {
  // The Mach-O segment and section names, joined by a comma, serve as one section name in the ELF
  // file being read.
  auto plist = elfSection(fileBytes(PIM_HELPER), "__TEXT,__info_plist");
  ASSERT_TRUE(plist.has_value()) << "no __info_plist section in " << PIM_HELPER;
  EXPECT_TRUE(plist->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << *plist;
  EXPECT_NE(plist->find("<plist version=\"1.0\">"), std::string::npos);
  const auto comment = plist->find("<!--");
  // Stops the test if there is no comment, since substr() throws when its start is npos.
  ASSERT_NE(comment, std::string::npos);
  // The added 3 is the length of the closing marker, so the text compared runs from the opening
  // marker through the closing one.
  EXPECT_EQ(plist->substr(comment, plist->find("-->") + 3 - comment),
            "<!-- Linked into the helper binary: macOS refuses an app's data to a process without these. -->");
  // macOS shows the usage texts in its permission prompts, so a change of wording here is a change
  // users see. Calendars and reminders each have a full-access key and a plain one, with the same
  // text for both.
  const std::map<std::string, std::string> expected = {
      {"CFBundleIdentifier", "app.ovira.pim-helper"},
      {"CFBundleName", "Ovira"},
      {"NSCalendarsFullAccessUsageDescription",
       "Allow Ovira to read and add events in calendars you choose for your bots."},
      {"NSCalendarsUsageDescription", "Allow Ovira to read and add events in calendars you choose for your bots."},
      {"NSRemindersFullAccessUsageDescription",
       "Allow Ovira to read, add and complete reminders in lists you choose for your bots."},
      {"NSRemindersUsageDescription",
       "Allow Ovira to read, add and complete reminders in lists you choose for your bots."},
      {"NSAppleEventsUsageDescription", "Allow Ovira to send the messages you approve for your bots in Messages."},
      {"NSContactsUsageDescription", "Allow Ovira to look up people in your contacts for your bots."},
      {"NSLocationUsageDescription", "Allow Ovira to share your location with your bots when you approve it."},
      {"NSLocationWhenInUseUsageDescription", "Allow Ovira to share your location with your bots when you approve it."},
  };
  // Compares the whole map, so an extra key fails as surely as a missing or reworded one.
  EXPECT_EQ(plistEntries(*plist), expected);
}

TEST(InfoPlist, EntitlementsAreTheEightOfEveryHelper) {
  const std::map<std::string, std::string> expected = {
      {"com.apple.security.personal-information.calendars", "true"},
      {"com.apple.security.personal-information.addressbook", "true"},
      {"com.apple.security.personal-information.location", "true"},
      {"com.apple.security.automation.apple-events", "true"},
      {"com.apple.security.device.audio-input", "true"},
      {"com.apple.security.cs.allow-jit", "true"},
      {"com.apple.security.cs.allow-unsigned-executable-memory", "true"},
      {"com.apple.security.cs.disable-library-validation", "true"},
  };
  // Reads the entitlements file from the source tree, not the signature of a built program.
  // SOURCE_ROOT has to be a string literal for the path to join at compile time.
  EXPECT_EQ(plistEntries(fileBytes(SOURCE_ROOT "/cmake/entitlements.plist")), expected);
}

}  // namespace
