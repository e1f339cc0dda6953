// The JSON reader and writer on any bytes: whatever parses must serialise and parse back equal.
#include "platform/json.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v) return 0;
  auto text = json::serialize(*v);
  if (!text) std::abort();  // a parsed value is always writable
  auto again = json::parse(*text);
  if (!again || *again != *v) std::abort();
  return 0;
}
