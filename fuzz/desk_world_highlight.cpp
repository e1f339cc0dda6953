// World files as a test author might write them (the seeds of desk_world): any accessibility
// trees, window lists and sessions. Finding the frame of a labelled control in a window of each
// of the first applications ("highlight") over them must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/request_loop.h"
#include "desk/state.h"
#include "fuzz/end_run.h"
#include "platform/json.h"
#include "platform/sim/world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  sim::reset(Json::object());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  // Reach past the session and permission guards unless the input says otherwise.
  if (!world->contains("session")) (*world)["session"] = {{"CGSSessionScreenIsLocked", false}};
  if (!world->contains("trusted")) (*world)["trusted"] = true;
  // The applications the world names, each with a window the world lists for it (else the first
  // window listed). One window per application: the search walks the application's whole tree
  // whichever window is asked for, so other pairings would repeat that walk to reach only the
  // check of the window number.
  std::vector<std::pair<std::int64_t, std::int64_t>> targets;
  const Json* windowList = sim::member(*world, "windowList");
  auto windowOf = [&](std::int64_t pid) -> std::optional<std::int64_t> {
    std::optional<std::int64_t> first;
    if (!windowList || !windowList->is_array()) return first;
    for (const Json& e : *windowList) {
      const Json* number = sim::member(e, "kCGWindowNumber");
      auto n = number ? json::integral(*number) : std::nullopt;
      if (!n) continue;
      if (!first) first = n;
      const Json* owner = sim::member(e, "kCGWindowOwnerPID");
      if (owner && json::integral(*owner) == pid) return n;
    }
    return first;
  };
  if (const Json* apps = sim::member(*world, "accessibility"); apps && apps->is_array()) {
    constexpr std::size_t mostTargets = 3;
    for (const Json& e : *apps) {
      if (targets.size() == mostTargets) break;
      const Json* v = sim::member(e, "pid");
      auto pid = v ? json::integral(*v) : std::nullopt;
      if (!pid) continue;
      if (auto number = windowOf(*pid)) targets.emplace_back(*pid, *number);
    }
  }
  sim::reset(std::move(*world));
  desk::initialize();
  std::int64_t id = 10;
  for (const auto& [pid, number] : targets) {
    for (const char* label : {"Name", "Save"})
      desk::dispatchRequest(
          {id++, {{"op", "highlight"}, {"pid", pid}, {"label", label}, {"window", std::to_string(number)}}});
  }
  fuzz::endRun();
  return 0;
}
