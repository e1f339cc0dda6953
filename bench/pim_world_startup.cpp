// Whole-process benchmark of what a world's size costs pim-helper's start-up: "contacts access"
// with the permission held (an answer from the world alone) on a small world and on a 2.5 MB one
// (the same, with accessibility trees pim-helper never reads), beside the floor that reads and
// parses the same file once with the same JSON reader (bench/floors/pim_world_floor.cpp). Goal: the
// large world's start-up within 1.3 times the floor's parse of it (the floor on the large world
// less the floor on the small one) plus the helper's start-up on the small world. Reports medians:
// the programs run in turn, round after round, so that other work on the machine weighs on each
// alike.
//
//   bench_pim_world_startup [--runs R]
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/padded_world.h"
#include "bench/support/startup_rounds.h"

#ifndef PIM_HELPER
#error PIM_HELPER names the built helper
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double floorRatioGoal = 1.3;
constexpr std::size_t largeWorldBytes = 2560 * 1024;

json smallWorld() { return {{"osVersion", "14.5.0"}, {"contacts", {{"authorization", "authorized"}}}}; }

json largeWorld() { return bench::padded(smallWorld(), largeWorldBytes); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::runsFromArguments(argc, argv, 31);
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = base / ("bench-pim-world-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path small = dir / "small.json", large = dir / "large.json";
  std::ofstream(small) << smallWorld().dump();
  std::ofstream(large) << largeWorld().dump();

  struct Program {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    fs::path world;
  } programs[] = {
      {"helper, small world", PIM_HELPER, {"contacts", "access"}, small},
      {"helper, 2.5 MB world", PIM_HELPER, {"contacts", "access"}, large},
      {"floor, small world", PIM_WORLD_FLOOR, {}, small},
      {"floor, 2.5 MB world", PIM_WORLD_FLOOR, {}, large},
  };
  auto runOnce = [](const Program& p, double& ms) {
    std::vector<std::string> argv = {p.program};
    argv.insert(argv.end(), p.args.begin(), p.args.end());
    return bench::timedRun(argv, {"SIM_WORLD=" + p.world.string(), "HOME=/nonexistent"}, "{}", ms);
  };
  std::vector<std::vector<double>> times(std::size(programs));
  double ms = 0;
  for (const auto& p : programs) runOnce(p, ms);  // warm the page cache
  for (int i = 0; i < runs; ++i)
    for (std::size_t k = 0; k < std::size(programs); ++k) {
      const std::string out = runOnce(programs[k], ms);
      times[k].push_back(ms);
      if (out != "{\"ok\":true}\n") std::cerr << "unexpected answer from " << programs[k].name << ": " << out;
    }
  auto median = [&](std::size_t k) { return bench::median(times[k]); };
  for (std::size_t k = 0; k < std::size(programs); ++k)
    std::printf("%-24s %8.2f ms (%zu KiB world)\n", programs[k].name.c_str(), median(k),
                static_cast<std::size_t>(fs::file_size(programs[k].world) / 1024));
  const double parse = median(3) - median(2);
  const double floor = parse + median(0);
  const double goal = floorRatioGoal * floor;
  std::printf(
      "2.5 MB start-up %.2f ms; floor (parse %.2f + small start-up %.2f) %.2f ms; ratio %.2f; goal %.2f ms: %s\n",
      median(1), parse, median(0), floor, median(1) / floor, goal, median(1) <= goal ? "met" : "missed");
  fs::remove_all(dir);
  return 0;
}
