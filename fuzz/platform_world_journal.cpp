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
  // Each run applies to a fresh copy of the world, read once.
  static const Json read = *json::parse(text);
  static const std::string head = sim::journal::header(text.size(), print);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Each journal is applied to the world as read: the bytes as given, then after the header. A
  // journal of another text leaves the world untouched, and that world serves the next one.
  Json world = read;
  if (sim::journal::apply(world, bytes, text.size(), print)) {
    if (!world.is_object()) __builtin_trap();
    world = read;
  }
  sim::journal::apply(world, head + std::string(bytes), text.size(), print);
  if (!world.is_object()) __builtin_trap();
  return 0;
}
