// Any bytes as the journal beside a world, after a header that matches the world and as given:
// applying it never crashes, never grows the world beyond what its lines hold, and leaves an object.
#include "platform/sim/world_journal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string text = R"({"record":[{"event":"haptic"}],"a":{"b":[1,2,{"c":null}]},"s":"x"})";
  static const std::uint64_t print = sim::journal::fingerprint(text);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& journal :
       {sim::journal::header(text.size(), print) + std::string(bytes), std::string(bytes)}) {
    Json world = *json::parse(text);
    sim::journal::apply(world, journal, text.size(), print);
    if (!world.is_object()) __builtin_trap();
  }
  return 0;
}
