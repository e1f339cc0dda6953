// Standard input of dictation mode: any bytes, through a real pipe, against a plain reference
// count of exact stop lines (LF or CR LF terminated, or a last unterminated line).
#include "voice/input_watcher.h"

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>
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
  if (size > 60000) return 0;  // stays within one pipe buffer
  const std::string input(reinterpret_cast<const char*>(data), size);
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  if (::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
  ::close(fds[1]);
  int stops = 0, ends = 0;
  voice::watchInput(
      fds[0],
      [&] {
        if (ends != 0) std::abort();
        ++stops;
      },
      [&] { ++ends; });
  ::close(fds[0]);
  if (ends != 1 || stops != referenceStops(input)) std::abort();
  return 0;
}
