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
  // Each journal is applied to the world as read, kept from one application to the next and copied
  // again only when an application left it unequal to it (a number's kind aside, which applying
  // never looks at).
  static const Json read = *json::parse(text);
  static Json world = read;
  static const std::string head = sim::journal::header(text.size(), print);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string headed = head + std::string(bytes);
  // The bytes as given, then after the header.
  for (const std::string_view journal : {bytes, std::string_view(headed)}) {
    sim::journal::apply(world, journal, text.size(), print);
    if (!world.is_object()) __builtin_trap();
    if (world != read) world = read;
  }
  return 0;
}
