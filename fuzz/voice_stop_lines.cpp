// Standard input of dictation mode: any bytes, read to their end through a file descriptor (a
// memory file made once and filled again for each run), against a plain reference count of exact
// stop lines (LF or CR LF terminated, or a last unterminated line).
#include "fuzz/memory_file.h"
#include "voice/input_watcher.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

int referenceStops(std::string_view all) {
  int stops = 0;
  while (!all.empty()) {
    auto nl = all.find('\n');
    std::string_view line = all.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "stop") ++stops;
    if (nl == std::string_view::npos) break;
    all.remove_prefix(nl + 1);
  }
  return stops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static fuzz::MemoryFile file("input");
  const int inputFile = file.hold(data, size);
  int stops = 0, ends = 0;
  voice::watchInput(
      inputFile,
      [&] {
        if (ends != 0) std::abort();
        ++stops;
      },
      [&] { ++ends; });
  if (ends != 1 || stops != referenceStops(input)) std::abort();
  return 0;
}
