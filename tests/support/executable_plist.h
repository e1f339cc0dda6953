// Reading what the build links into a helper: a section of the built ELF program, and the entries
// of a flat XML property list.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace support {

// The whole file, or "" when it cannot be read.
std::string fileBytes(const std::string& path);

// The bytes of the named section of a 64-bit ELF file's contents, or nothing.
std::optional<std::string> elfSection(const std::string& file, const std::string& name);

// Keys and values of a flat XML property list dictionary: strings as they stand, booleans as
// "true" or "false".
std::map<std::string, std::string> plistEntries(const std::string& xml);

}  // namespace support
