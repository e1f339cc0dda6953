// What one recorded action costs the simulated Mac (a haptic tap's entry into a world that came
// from a file), beside its floor: appending one line of the same length to a file (opened, written,
// closed). Goal: within 1.3 times the floor, whatever the world's size (an empty world, 0.5 MB and
// 2.5 MB). The journal is kept open between actions, so an action costs less than the floor; the
// write alone to an open file is shown beside it.
#include "bench/support/padded_world.h"
#include "platform/sim/world.h"
#include "platform/sim/world_journal.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// On a memory file system where there is one, so that the disk does not drown what is measured.
fs::path scratch() {
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = base / ("bench-world-record-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A world of about `bytes`: accessibility trees of many elements, which a tap never reads.
Json worldOf(std::size_t bytes) {
  return bench::padded({{"session", {{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}}}}, bytes);
}

const Json tap = {{"event", "haptic"}, {"pattern", 1}, {"performanceTime", 1}};

void RecordAction(benchmark::State& state) {
  const fs::path dir = scratch();
  const std::string path = (dir / "world.json").string();
  sim::reset(worldOf(static_cast<std::size_t>(state.range(0))), path);
  for (auto _ : state) sim::record(tap);
  state.SetLabel(std::to_string(fs::file_size(path) / 1024) + " KiB world");
  sim::reset(Json::object());
  fs::remove_all(dir);
}
BENCHMARK(RecordAction)->Arg(0)->Arg(512 * 1024)->Arg(2560 * 1024)->Iterations(20000);

// The journal line of the tap's entry, at the world's first clock.
std::string tapLine() {
  Json entry = tap;
  entry["time"] = 1767225600.0;
  return sim::journal::line({}, &entry);
}

// The floor: the same line, appended to a file opened and closed for it.
void AppendOneLineFloor(benchmark::State& state) {
  const fs::path dir = scratch();
  const std::string path = (dir / "world.json.journal").string();
  const std::string line = tapLine();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::close(fd);
  }
  fs::remove_all(dir);
}
BENCHMARK(AppendOneLineFloor)->Iterations(20000);

// For reference: the same line written to a file kept open, the write alone.
void WriteOneLineToAnOpenFile(benchmark::State& state) {
  const fs::path dir = scratch();
  const std::string path = (dir / "world.json.journal").string();
  const std::string line = tapLine();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
  ::close(fd);
  fs::remove_all(dir);
}
BENCHMARK(WriteOneLineToAnOpenFile)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
