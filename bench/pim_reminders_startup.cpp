// Whole-process benchmark of the reminders commands' start-up: "reminders access" with full access
// held and "reminders lists" on a store of three lists, beside the static start-up floor
// (bench/floors/pim_startup_floor.c), which reads its input and the world file and writes one
// line. Goal: each within 1.3 times the floor. Reports medians: the programs run in turn, round
// after round, so that other work on the machine weighs on each alike.
//
//   bench_pim_reminders_startup [--runs R]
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

struct Invocation {
  std::vector<std::string> argv;
  std::string world;  // the world file's text, written before every run (runs keep changes)
};

std::string runOnce(const Invocation& p, const fs::path& worldPath, double& ms) {
  std::ofstream(worldPath) << p.world;
  const auto start = std::chrono::steady_clock::now();
  const bench::Spawned child = bench::spawn(p.argv, {"SIM_WORLD=" + worldPath.string(), "HOME=/nonexistent"});
  if (write(child.in, "{}", 2) < 0) std::abort();
  close(child.in);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(child.out);
  int status = 0;
  waitpid(child.pid, &status, 0);
  ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 41;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--runs") runs = std::stoi(argv[i + 1]);
  // The world is written back by every run: on a memory file system where there is one, so that
  // disk writes do not drown the helper's own time.
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = base / ("bench-pim-reminders-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path worldPath = dir / "world.json";

  const json sources = {{{"id", "src-icloud"}, {"title", "iCloud"}}, {{"id", "src-work"}, {"title", "Exchange"}}};
  const json lists = {{{"id", "list-inbox"}, {"source", "src-icloud"}, {"title", "Inbox"}, {"entityTypes", 2}, {"writable", true}},
                      {{"id", "list-family"}, {"source", "src-icloud"}, {"title", "Family"}, {"entityTypes", 2}, {"writable", false}},
                      {{"id", "list-team"}, {"source", "src-work"}, {"title", "Team"}, {"entityTypes", 3}, {"writable", true}}};
  const json world = {{"osVersion", "14.5.0"},
                      {"timeZone", "Europe/Berlin"},
                      {"eventkit", {{"authorization", {{"reminder", "fullAccess"}}}, {"sources", sources}, {"calendars", lists}}}};
  struct Case {
    std::string name;
    std::vector<std::string> command;
    json world;
    std::string expected;  // the start of the answer line
  } cases[] = {
      {"reminders access (start-up)", {"reminders", "access"}, world, "{\"ok\":true}"},
      {"reminders lists (start-up)", {"reminders", "lists"}, world, "{\"ok\":[{"},
  };

  // Every program of every case runs once per round, so that other work on the machine weighs on
  // all alike.
  std::vector<Invocation> programs;
  for (const auto& c : cases) {
    std::vector<std::string> helperArgs = {PIM_HELPER};
    helperArgs.insert(helperArgs.end(), c.command.begin(), c.command.end());
    programs.push_back({helperArgs, c.world.dump()});
    programs.push_back({{PIM_STARTUP_FLOOR}, c.world.dump()});
  }
  std::vector<std::vector<double>> times(programs.size());
  double ms = 0;
  for (const auto& p : programs) runOnce(p, worldPath, ms);  // warm the page cache
  for (int i = 0; i < runs; ++i)
    for (std::size_t k = 0; k < programs.size(); ++k) {
      const std::string out = runOnce(programs[k], worldPath, ms);
      if (k % 2 == 0 && out.rfind(cases[k / 2].expected, 0) != 0)
        std::cerr << "unexpected answer for " << cases[k / 2].name << ": " << out;
      times[k].push_back(ms);
    }
  auto median = [&](std::size_t k) {
    std::sort(times[k].begin(), times[k].end());
    return times[k][times[k].size() / 2];
  };

  bool met = true;
  std::printf("%-34s %10s %10s %7s %s\n", "case", "helper ms", "floor ms", "ratio", "goal ms");
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    const double helper = median(2 * c), floor = median(2 * c + 1);
    const double goal = floorRatioGoal * floor;
    const bool ok = helper <= goal;
    met = met && ok;
    std::printf("%-34s %10.2f %10.2f %7.2f %7.2f%s\n", cases[c].name.c_str(), helper, floor, helper / floor, goal,
                ok ? "" : "  <- goal missed");
  }
  std::printf("goal (within %.1fx the floor): %s\n", floorRatioGoal, met ? "met" : "missed");
  fs::remove_all(dir);
  return 0;
}
