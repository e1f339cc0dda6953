// The information property list linked into voice-helper, read back out of the built program.
#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>

namespace {

// The bytes of the named section of a 64-bit ELF file, or nothing.
std::optional<std::string> elfSection(const std::string& file, const std::string& name) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  auto header = [&](std::size_t i) {
    Elf64_Shdr sh{};
    const std::size_t at = eh.e_shoff + i * eh.e_shentsize;
    if (at + sizeof sh <= bytes.size()) std::memcpy(&sh, bytes.data() + at, sizeof sh);
    return sh;
  };
  const Elf64_Shdr names = header(eh.e_shstrndx);
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = header(i);
    const char* n = bytes.data() + names.sh_offset + sh.sh_name;
    if (name == n && sh.sh_offset + sh.sh_size <= bytes.size()) return bytes.substr(sh.sh_offset, sh.sh_size);
  }
  return std::nullopt;
}

TEST(VoiceInfoPlist, TheExecutableCarriesItsUsageDescriptions) {
  auto plist = elfSection(VOICE_HELPER, "__TEXT,__info_plist");
  ASSERT_TRUE(plist.has_value());
  EXPECT_EQ(plist->rfind("<?xml", 0), 0u);
  EXPECT_NE(plist->find("<plist version=\"1.0\">"), std::string::npos);
  std::map<std::string, std::string> entries;
  const std::regex entry(R"(<key>([^<]*)</key>\s*<string>([^<]*)</string>)");
  for (auto it = std::sregex_iterator(plist->begin(), plist->end(), entry); it != std::sregex_iterator(); ++it)
    entries[(*it)[1]] = (*it)[2];
  const std::map<std::string, std::string> expected = {
      {"CFBundleIdentifier", "app.ovira.voice-helper"},
      {"CFBundleName", "Ovira"},
      {"NSSpeechRecognitionUsageDescription",
       "Ovira turns what you say into text for dictation and voice calls with your bots."},
      {"NSMicrophoneUsageDescription", "Ovira uses the microphone for dictation and voice calls with your bots."},
  };
  EXPECT_EQ(entries, expected);
}

}  // namespace
