// desk-helper: the request loop, or with --live-window one window's live stream.
#include "desk/live_window.h"
#include "desk/request_loop.h"
#include "desk/state.h"
#include "platform/dispatch.h"
#include "platform/io.h"
#include "platform/process.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace {

// The whole text as a decimal number of the type, with an optional leading sign.
template <typename T>
std::optional<T> wholeNumber(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1 ||
        (std::numeric_limits<T>::min() == 0 && magnitude != 0))
      return std::nullopt;
    return static_cast<T>(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
  return static_cast<T>(magnitude);
}

[[noreturn]] void liveWindow(const char* pidText, const char* windowText) {
  if (!process::osVersionAtLeast(13, 0, 0)) process::exitProcess(1);
  auto pid = wholeNumber<std::int32_t>(pidText);
  auto window = wholeNumber<std::uint32_t>(windowText);
  if (!pid || !window) process::exitProcess(1);
  // The host app stops the stream by closing standard input.
  dispatch::globalAsync([] {
    io::LineReader reader(STDIN_FILENO, desk::maxRequestBytes);
    while (reader.next()) {
    }
    process::exitProcess(0);
  });
  const std::int32_t p = *pid;
  const std::uint32_t w = *window;
  dispatch::globalAsync([p, w] {
    if (!desk::startLiveWindow(p, w)) process::exitProcess(1);
  });
  dispatch::parkMain();
}

}  // namespace

int main(int argc, char** argv) {
  io::lineBufferStdout();
  desk::initialize();
  if (argc == 4 && std::strcmp(argv[1], "--live-window") == 0) liveWindow(argv[2], argv[3]);
  desk::runRequestLoop(STDIN_FILENO);
  io::flush();
  return 0;
}
