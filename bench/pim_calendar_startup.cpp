// Whole-process benchmark of pim-helper's start-up for the calendar commands that need no dates,
// "calendar access" and "calendar calendars" on a small world, beside a floor program
// (pim_world_floor) that reads standard input, loads the same world with the same JSON reader and
// writes one line. Reports medians (the programs run in turn, round after round, so that other
// work on the machine weighs on each alike), the ratio to the floor and whether the goal (within
// 1.3 times) is met.
//
//   bench_pim_calendar_startup [--runs R]
#include "bench/support/startup_rounds.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(PIM_HELPER) || !defined(PIM_WORLD_FLOOR)
#error PIM_HELPER and PIM_WORLD_FLOOR name the built helper and its floor
#endif

namespace fs = std::filesystem;

namespace {

constexpr double floorRatioGoal = 1.3;

// Medians of each program, run in turn for `runs` rounds after one round to warm the page cache.
std::vector<double> medians(int runs, const std::vector<std::vector<std::string>>& programs,
                            const std::vector<std::string>& env, std::vector<std::string>& outs) {
  outs.assign(programs.size(), "");
  double ms = 0;
  for (std::size_t k = 0; k < programs.size(); ++k) outs[k] = bench::timedRun(programs[k], env, "", ms);
  std::vector<std::vector<double>> times(programs.size());
  for (int i = 0; i < runs; ++i)
    for (std::size_t k = 0; k < programs.size(); ++k) {
      outs[k] = bench::timedRun(programs[k], env, "", ms);
      times[k].push_back(ms);
    }
  std::vector<double> out;
  for (const auto& t : times) out.push_back(bench::median(t));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::runsFromArguments(argc, argv, 200);
  const fs::path helper = PIM_HELPER;
  const fs::path floorProgram = PIM_WORLD_FLOOR;
  const fs::path world = fs::temp_directory_path() / ("pim-calendar-startup-" + std::to_string(getpid()) + ".json");
  const nlohmann::json small = {
      {"osVersion", "14.5.0"},
      {"timeZone", "Europe/Berlin"},
      {"eventkit",
       {{"authorization", {{"event", "fullAccess"}}},
        {"sources", {{{"id", "src-icloud"}, {"title", "iCloud"}}}},
        {"calendars",
         {{{"id", "cal-home"}, {"source", "src-icloud"}, {"title", "Home"}, {"entityTypes", 1}, {"writable", true}},
          {{"id", "cal-work"}, {"source", "src-icloud"}, {"title", "Work"}, {"entityTypes", 1}, {"writable", true}},
          {{"id", "cal-holidays"},
           {"source", "src-icloud"},
           {"title", "Holidays"},
           {"entityTypes", 1},
           {"writable", false}}}}}}};
  std::ofstream(world) << small.dump(2);
  const std::vector<std::string> env = {"SIM_WORLD=" + world.string()};

  bool met = true;
  std::printf("%-22s %10s %10s %7s\n", "command", "helper ms", "floor ms", "ratio");
  for (const char* command : {"access", "calendars"}) {
    std::vector<std::string> outs;
    const auto m = medians(runs, {{helper.string(), "calendar", command}, {floorProgram.string()}}, env, outs);
    if (outs[0].rfind("{\"ok\":", 0) != 0) std::fprintf(stderr, "unexpected answer: %s", outs[0].c_str());
    const double ratio = m[0] / m[1];
    met = met && ratio <= floorRatioGoal;
    std::printf("%-22s %10.3f %10.3f %7.2f%s\n", (std::string("calendar ") + command).c_str(), m[0], m[1], ratio,
                ratio <= floorRatioGoal ? "" : "  <- goal missed");
  }
  std::printf("goal (within %.1fx the floor): %s\n", floorRatioGoal, met ? "met" : "missed");
  fs::remove(world);
  return 0;
}
