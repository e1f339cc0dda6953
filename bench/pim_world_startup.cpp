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
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/spawn.h"

#ifndef PIM_HELPER
#error PIM_HELPER names the built helper
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double floorRatioGoal = 1.3;
constexpr std::size_t largeWorldBytes = 2560 * 1024;

double runOnce(const std::string& program, const std::vector<std::string>& args, const fs::path& world,
               std::string& out) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto start = std::chrono::steady_clock::now();
  const bench::Spawned child = bench::spawn(argv, {"SIM_WORLD=" + world.string(), "HOME=/nonexistent"});
  if (write(child.in, "{}", 2) < 0) std::abort();
  close(child.in);
  out.clear();
  char buffer[4096];
  for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(child.out);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

json smallWorld() { return {{"osVersion", "14.5.0"}, {"contacts", {{"authorization", "authorized"}}}}; }

json largeWorld() {
  json world = smallWorld();
  json children = json::array();
  std::size_t size = 0;
  for (int i = 0; size < largeWorldBytes; ++i) {
    json e = {{"id", "e" + std::to_string(i)},
              {"AXRole", "AXStaticText"},
              {"AXValue", std::string(60, 'x')},
              {"frame", {i % 1000, i / 1000, 80, 20}}};
    size += e.dump().size() + 1;
    children.push_back(std::move(e));
  }
  world["accessibility"] =
      json::array({{{"pid", 500}, {"windows", json::array({{{"id", "w"}, {"children", children}}})}}});
  return world;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 31;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--runs") runs = std::stoi(argv[i + 1]);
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
  std::vector<std::vector<double>> times(std::size(programs));
  std::string out;
  for (const auto& p : programs) runOnce(p.program, p.args, p.world, out);  // warm the page cache
  for (int i = 0; i < runs; ++i)
    for (std::size_t k = 0; k < std::size(programs); ++k) {
      times[k].push_back(runOnce(programs[k].program, programs[k].args, programs[k].world, out));
      if (out != "{\"ok\":true}\n") std::cerr << "unexpected answer from " << programs[k].name << ": " << out;
    }
  auto median = [&](std::size_t k) {
    std::sort(times[k].begin(), times[k].end());
    return times[k][times[k].size() / 2];
  };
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
