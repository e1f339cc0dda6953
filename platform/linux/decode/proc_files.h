// Files of /proc decoded into the backend's values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace procfiles {

// The start time (clock ticks after boot) in the text of /proc/<pid>/stat; nothing when the
// process is a zombie or dead, or the text is not a stat line.
std::optional<std::uint64_t> startTime(std::string_view stat);

// The command name in the text of /proc/<pid>/comm (its first line) as well-formed UTF-8; empty
// when there is none.
std::string commandName(std::string_view comm);

// A path read from a link such as /proc/<pid>/exe as well-formed UTF-8 (file names are bytes).
std::string path(std::string_view bytes);

}  // namespace procfiles
