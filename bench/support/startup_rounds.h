// Whole-process timing of pim-helper commands beside a floor program, as the host app runs them:
// each program started on pipes, "{}" written to its input, its output read to the end, its exit
// waited for. Every program of every case runs once per round, round after round, so that other
// work on the machine weighs on all alike; medians are reported. Shared by the start-up benchmarks.
#pragma once

#include "bench/support/spawn.h"

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct StartupCase {
  std::string name;
  std::vector<std::string> command;  // pim-helper's arguments
  nlohmann::json world;
  std::string expected;  // the start of the answer line
};

// One run of argv with exactly the environment `env`: `input` written to its standard input, which
// is then closed, its output read to the end, its exit waited for. Gives the output; `ms` the wall
// time from start to exit.
inline std::string timedRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                            std::string_view input, double& ms) {
  const auto start = std::chrono::steady_clock::now();
  const Spawned child = spawn(argv, env);
  if (!input.empty() && ::write(child.in, input.data(), input.size()) < 0) std::abort();
  ::close(child.in);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(child.out);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return text;
}

// One run of argv with the world file written first (runs keep their changes, so each starts from
// the same world) and "{}" as its input. Gives the output; `ms` the wall time from start to exit.
inline std::string runWithWorld(const std::vector<std::string>& argv, const std::string& world,
                                const std::filesystem::path& worldPath, double& ms) {
  std::ofstream(worldPath) << world;
  return timedRun(argv, {"SIM_WORLD=" + worldPath.string(), "HOME=/nonexistent"}, "{}", ms);
}

// The median of the times.
inline double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// `--runs R` from the command line, else `fallback`.
inline int runsFromArguments(int argc, char** argv, int fallback = 41) {
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--runs") return std::stoi(argv[i + 1]);
  return fallback;
}

// Times each case's helper command beside the floor program on the same world, `runs` rounds after
// one to warm the page cache, and prints a table with each ratio against `ratioGoal` times the
// floor plus `allowanceMs`. An answer that does not start as expected is named on standard error.
// Gives whether every case met its goal.
inline bool compareWithFloor(const char* tag, const std::vector<StartupCase>& cases, const std::string& helper,
                             const std::string& floorProgram, int runs, double ratioGoal, double allowanceMs) {
  // The world is written before every run: on a memory file system where there is one, so that
  // disk writes do not drown the helper's own time.
  namespace fs = std::filesystem;
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = base / (std::string(tag) + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path worldPath = dir / "world.json";

  struct Program {
    std::vector<std::string> argv;
    std::string world;
  };
  std::vector<Program> programs;
  for (const auto& c : cases) {
    std::vector<std::string> helperArgs = {helper};
    helperArgs.insert(helperArgs.end(), c.command.begin(), c.command.end());
    programs.push_back({helperArgs, c.world.dump()});
    programs.push_back({{floorProgram}, c.world.dump()});
  }
  std::vector<std::vector<double>> times(programs.size());
  double ms = 0;
  for (const auto& p : programs) runWithWorld(p.argv, p.world, worldPath, ms);
  for (int i = 0; i < runs; ++i)
    for (std::size_t k = 0; k < programs.size(); ++k) {
      const std::string out = runWithWorld(programs[k].argv, programs[k].world, worldPath, ms);
      if (k % 2 == 0 && out.rfind(cases[k / 2].expected, 0) != 0)
        std::cerr << "unexpected answer for " << cases[k / 2].name << ": " << out;
      times[k].push_back(ms);
    }
  bool met = true;
  std::printf("%-34s %10s %10s %7s %s\n", "case", "helper ms", "floor ms", "ratio", "goal ms");
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const double helperMs = median(times[2 * c]), floorMs = median(times[2 * c + 1]);
    const double goal = ratioGoal * floorMs + allowanceMs;
    const bool ok = helperMs <= goal;
    met = met && ok;
    std::printf("%-34s %10.2f %10.2f %7.2f %7.2f%s\n", cases[c].name.c_str(), helperMs, floorMs, helperMs / floorMs,
                goal, ok ? "" : "  <- goal missed");
  }
  if (allowanceMs > 0)
    std::printf("goal (within %.1fx the floor plus %.0f ms): %s\n", ratioGoal, allowanceMs, met ? "met" : "missed");
  else
    std::printf("goal (within %.1fx the floor): %s\n", ratioGoal, met ? "met" : "missed");
  fs::remove_all(dir);
  return met;
}

}  // namespace bench
