// The JSON reader and writer on any bytes: whatever parses must serialise and parse back equal,
// and the reader linked here must agree with the plain reader (nlohmann/json's) on every text:
// the same texts refused, the same values read.
#include "platform/foundation/json_reader.h"
#include "platform/json.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = json::parse(text);
#ifndef FUZZ_JSON_READER_IS_PLAIN
  auto plain = json::parsePlain(text);
  if (v.has_value() != plain.has_value() || (v && *v != *plain)) std::abort();
#endif
  if (!v) return 0;
  auto written = json::serialize(*v);
  if (!written) std::abort();  // a parsed value is always writable
  auto again = json::parse(*written);
  if (!again || *again != *v) std::abort();
  return 0;
}
