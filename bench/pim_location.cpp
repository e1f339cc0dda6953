// Whole-process benchmark of the commands that wait on the clock: "location current" with its fix
// at 19.9 s and "location access" timing out at 85 s (both virtual), and "contacts access", beside
// the static start-up floor (bench/floors/pim_startup_floor.c). The waits cost no real time, so each
// command should take at most 1.3 times the floor plus 1 ms. Reports medians: the programs run in
// turn, round after round, so that other work on the machine weighs on each alike.
//
//   bench_pim_location [--runs R]
#include "bench/support/startup_rounds.h"

#include <nlohmann/json.hpp>

#ifndef PIM_HELPER
#error PIM_HELPER names the built helper
#endif

using nlohmann::json;

namespace {

constexpr double floorRatioGoal = 1.3;
constexpr double allowanceMs = 1.0;

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::runsFromArguments(argc, argv);
  const json fixWorld = {
      {"clock", "2026-03-09T09:00:00Z"},
      {"location",
       {{"servicesEnabled", true},
        {"authorization", "authorized"},
        {"updates",
         {{{"at", 19.9},
           {"locations", {{{"latitude", 52.52}, {"longitude", 13.405}, {"horizontalAccuracy", 65}}}}}}}}}};
  const json promptWorld = {{"clock", "2026-03-09T09:00:00Z"}, {"location", {{"servicesEnabled", true}}}};
  const json contactsWorld = {{"contacts", {{"authorization", "authorized"}}}};
  const std::vector<bench::StartupCase> cases = {
      {"location current, fix at 19.9 s", {"location", "current"}, fixWorld, "{\"ok\":{"},
      {"location access, 85 s time-out", {"location", "access"}, promptWorld, "{\"error\":\"failed\"}"},
      {"contacts access (start-up)", {"contacts", "access"}, contactsWorld, "{\"ok\":true}"},
  };
  bench::compareWithFloor("bench-pim-location", cases, PIM_HELPER, PIM_STARTUP_FLOOR, runs, floorRatioGoal,
                          allowanceMs);
  return 0;
}
