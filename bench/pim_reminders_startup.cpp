// Whole-process benchmark of the reminders commands' start-up: "reminders access" with full access
// held and "reminders lists" on a store of three lists, beside the static start-up floor
// (bench/floors/pim_startup_floor.c), which reads its input and the world file and writes one
// line. Goal: each within 1.3 times the floor. Reports medians: the programs run in turn, round
// after round, so that other work on the machine weighs on each alike.
//
//   bench_pim_reminders_startup [--runs R]
#include "bench/support/startup_rounds.h"

#include <nlohmann/json.hpp>

#ifndef PIM_HELPER
#error PIM_HELPER names the built helper
#endif

using nlohmann::json;

namespace {

constexpr double floorRatioGoal = 1.3;
constexpr double allowanceMs = 0;

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::runsFromArguments(argc, argv);
  const json sources = {{{"id", "src-icloud"}, {"title", "iCloud"}}, {{"id", "src-work"}, {"title", "Exchange"}}};
  const json lists = {
      {{"id", "list-inbox"}, {"source", "src-icloud"}, {"title", "Inbox"}, {"entityTypes", 2}, {"writable", true}},
      {{"id", "list-family"}, {"source", "src-icloud"}, {"title", "Family"}, {"entityTypes", 2}, {"writable", false}},
      {{"id", "list-team"}, {"source", "src-work"}, {"title", "Team"}, {"entityTypes", 3}, {"writable", true}}};
  const json world = {
      {"osVersion", "14.5.0"},
      {"timeZone", "Europe/Berlin"},
      {"eventkit", {{"authorization", {{"reminder", "fullAccess"}}}, {"sources", sources}, {"calendars", lists}}}};
  const std::vector<bench::StartupCase> cases = {
      {"reminders access (start-up)", {"reminders", "access"}, world, "{\"ok\":true}"},
      {"reminders lists (start-up)", {"reminders", "lists"}, world, "{\"ok\":[{"},
  };
  bench::compareWithFloor("bench-pim-reminders", cases, PIM_HELPER, PIM_STARTUP_FLOOR, runs, floorRatioGoal,
                          allowanceMs);
  return 0;
}
