// Any bytes given to `sim-world check` as a world file: it answers with problems, never crashes.
#include "tools/sim-world/check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto problems = simworld::check(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& p : problems)
    if (p.path.empty() || p.path[0] != '$') __builtin_trap();
  return 0;
}
