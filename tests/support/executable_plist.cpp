#include "tests/support/executable_plist.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace support {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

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

std::map<std::string, std::string> plistEntries(const std::string& xml) {
  std::map<std::string, std::string> out;
  static const std::regex entry(R"(<key>([^<]*)</key>\s*(?:<string>([^<]*)</string>|<(true|false)/>))");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
  return out;
}

}  // namespace support
