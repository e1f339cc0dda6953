// Live mode's clip from standard input: any bytes through a real pipe. A transcript comes back
// exactly for a non-empty clip of even length, and the analyser sees every sample.
#include "platform/sim/world.h"
#include "voice/live.h"

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;  // stays within one pipe buffer
  // One world for every run, made on the first: each run leaves it as it found it, its record
  // emptied again (what the simulation builds from the world is kept; transcription reads only the
  // world and records the clip).
  static const bool made = [] {
    sim::reset(Json{{"transcriber",
                     {{"available", true},
                      {"supportedLocales", {"en_US"}},
                      {"installedLocales", {"en_US"}},
                      {"results", {{{"text", " heard "}, {"final", true}}}}}}});
    return true;
  }();
  (void)made;
  // What this run recorded is freed within it: freed by the next run instead, a run that records
  // more than the last one would leave more allocations than frees, which libFuzzer takes for a
  // possible leak and answers by running the input again to check for leaks.
  struct RunEnd {
    RunEnd() = default;
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;
    ~RunEnd() { sim::clearRecord(); }
  } runEnd;
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  if (::write(fds[1], data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fds[1]);
  auto transcript = voice::transcribeLive("en_US", fds[0]);
  ::close(fds[0]);
  const bool usable = size > 0 && size % 2 == 0;
  if (transcript.has_value() != usable) std::abort();
  if (transcript && *transcript != "heard") std::abort();
  if (usable) {
    auto guard = sim::lock();
    const Json& record = sim::world()["record"];
    if (record.empty() || record.back()["frames"] != size / 2) std::abort();
  }
  return 0;
}
