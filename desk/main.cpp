// desk-helper: the request loop, or with --live-window one window's live stream.
#include "desk/live_window.h"
#include "desk/request_loop.h"
#include "desk/state.h"
#include "desk/whole_number.h"
#include "platform/dispatch.h"
#include "platform/io.h"
#include "platform/process.h"

#include <unistd.h>
#include <cstdint>
#include <cstring>

namespace {

[[noreturn]] void liveWindow(const char* pidText, const char* windowText) {
  if (!process::osVersionAtLeast(13, 0, 0)) process::exitProcess(1);
  auto pid = desk::wholeNumber<std::int32_t>(pidText);
  auto window = desk::wholeNumber<std::uint32_t>(windowText);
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
