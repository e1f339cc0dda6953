#include "platform/linux/decode/proc_files.h"

#include "platform/linux/decode/utf8.h"

#include <algorithm>
#include <charconv>

namespace procfiles {
namespace {

// The start time is field 22; the state, field 3, is the first after the command name.
constexpr int startTimeField = 22;
constexpr int stateField = 3;

}  // namespace

std::optional<std::uint64_t> startTime(std::string_view stat) {
  // The command name (field 2) is in parentheses and may hold spaces or parentheses itself: the
  // fields after it start after the last closing parenthesis.
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  int field = stateField;
  for (;;) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const auto end = std::min(rest.find(' '), rest.size());
    const std::string_view value = rest.substr(0, end);
    if (field == stateField && (value == "Z" || value == "X")) return std::nullopt;
    if (field == startTimeField) {
      std::uint64_t ticks = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), ticks);
      if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
      return ticks;
    }
    rest.remove_prefix(end);
    ++field;
  }
}

std::string commandName(std::string_view comm) { return decodetext::wellFormed(comm.substr(0, comm.find('\n'))); }

std::string path(std::string_view bytes) { return decodetext::wellFormed(bytes); }

}  // namespace procfiles
