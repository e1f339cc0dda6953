// The information property list linked into the built pim-helper, read back out of the program, and
// the entitlements it is signed with.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#ifndef PIM_HELPER
#error PIM_HELPER names the built helper
#endif

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// The bytes of the named section of a 64-bit ELF file, or nothing.
std::optional<std::string> elfSection(const std::string& file, const std::string& name) {
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
      file[EI_CLASS] != ELFCLASS64)
    return std::nullopt;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  auto sectionHeader = [&](std::size_t i) {
    Elf64_Shdr s;
    std::memcpy(&s, file.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
    return s;
  };
  if (header.e_shoff + std::size_t(header.e_shnum) * header.e_shentsize > file.size()) return std::nullopt;
  const Elf64_Shdr names = sectionHeader(header.e_shstrndx);
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr s = sectionHeader(i);
    const char* sectionName = file.data() + names.sh_offset + s.sh_name;
    if (name == sectionName && s.sh_offset + s.sh_size <= file.size()) return file.substr(s.sh_offset, s.sh_size);
  }
  return std::nullopt;
}

// Keys and values of a flat XML property list dictionary (strings and booleans).
std::map<std::string, std::string> plistEntries(const std::string& xml) {
  std::map<std::string, std::string> out;
  static const std::regex entry(R"(<key>([^<]*)</key>\s*(?:<string>([^<]*)</string>|<(true|false)/>))");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
  return out;
}

TEST(InfoPlist, IsLinkedIntoTheProgram) {
  auto plist = elfSection(fileBytes(PIM_HELPER), "__TEXT,__info_plist");
  ASSERT_TRUE(plist.has_value()) << "no __info_plist section in " << PIM_HELPER;
  EXPECT_TRUE(plist->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << *plist;
  EXPECT_NE(plist->find("<plist version=\"1.0\">"), std::string::npos);
  const auto comment = plist->find("<!--");
  ASSERT_NE(comment, std::string::npos);
  EXPECT_EQ(plist->substr(comment, plist->find("-->") + 3 - comment),
            "<!-- Linked into the helper binary: macOS refuses an app's data to a process without these. -->");
  const std::map<std::string, std::string> expected = {
      {"CFBundleIdentifier", "app.ovira.pim-helper"},
      {"CFBundleName", "Ovira"},
      {"NSCalendarsFullAccessUsageDescription", "Allow Ovira to read and add events in calendars you choose for your bots."},
      {"NSCalendarsUsageDescription", "Allow Ovira to read and add events in calendars you choose for your bots."},
      {"NSRemindersFullAccessUsageDescription",
       "Allow Ovira to read, add and complete reminders in lists you choose for your bots."},
      {"NSRemindersUsageDescription", "Allow Ovira to read, add and complete reminders in lists you choose for your bots."},
      {"NSAppleEventsUsageDescription", "Allow Ovira to send the messages you approve for your bots in Messages."},
      {"NSContactsUsageDescription", "Allow Ovira to look up people in your contacts for your bots."},
      {"NSLocationUsageDescription", "Allow Ovira to share your location with your bots when you approve it."},
      {"NSLocationWhenInUseUsageDescription", "Allow Ovira to share your location with your bots when you approve it."},
  };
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
  EXPECT_EQ(plistEntries(fileBytes(SOURCE_ROOT "/cmake/entitlements.plist")), expected);
}

}  // namespace
