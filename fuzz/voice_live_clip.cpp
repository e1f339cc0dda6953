// Live mode's clip from standard input: any bytes, read to their end through a file descriptor (a
// memory file made once and filled again for each run). A transcript comes back exactly for a
// non-empty clip of even length, and the analyser sees every sample.
#include "fuzz/memory_file.h"
#include "platform/sim/world.h"
#include "voice/live.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One world for every run, made on the first: each run leaves it as it found it, its record
  // emptied again (what the simulation builds from the world is kept; transcription reads only the
  // world and records the clip, never the record).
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
  // possible leak and answers by running the input again to check for leaks. The record's place in
  // the world and its room stay for the next run, which records as much again.
  struct RunEnd {
    RunEnd() = default;
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;
    ~RunEnd() {
      auto guard = sim::lock();
      Json& world = sim::world();
      if (auto record = world.find("record"); record != world.end() && record->is_array())
        record->get_ref<Json::array_t&>().clear();
      else
        sim::clearRecord();
    }
  } runEnd;
  static fuzz::MemoryFile file("clip");
  const int clipFile = file.hold(data, size);
  auto transcript = voice::transcribeLive("en_US", clipFile);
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
