// What the desk-helper world targets share: the world an input describes, made to reach past the
// session and permission guards unless it says otherwise, and the applications to ask.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/state.h"
#include "platform/json.h"
#include "platform/sim/world.h"

namespace fuzz {

// For LLVMFuzzerInitialize: replies go nowhere, and the simulation starts from the empty world.
inline void startDeskWorlds() {
  std::freopen("/dev/null", "w", stdout);
  sim::reset(Json::object());
}

// A number the whole input makes, for a run that tries one of several requests rather than all of
// them: an input that differs anywhere chooses afresh, so over a fuzzing session every choice is
// made. Hashed by the standard library, outside the instrumented code, so hashing a large input
// costs the run no comparison hooks.
inline std::size_t inputChoice(const std::uint8_t* data, std::size_t size) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size));
}

// The world the input describes, unlocked and trusted unless it says otherwise; nothing when the
// input is no JSON object.
inline std::optional<Json> deskWorld(const std::uint8_t* data, std::size_t size) {
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return std::nullopt;
  if (!world->contains("session")) (*world)["session"] = {{"CGSSessionScreenIsLocked", false}};
  if (!world->contains("trusted")) (*world)["trusted"] = true;
  return world;
}

// The first three applications the world's accessibility names, each with a window the world lists
// for it (else the first window listed), for the requests that take a pid and a window. One window
// per application: a search walks the application's whole tree whichever window is asked for, so
// other pairings would repeat that walk to reach only the check of the window number.
inline std::vector<std::pair<std::int64_t, std::int64_t>> windowTargets(const Json& world) {
  std::vector<std::pair<std::int64_t, std::int64_t>> targets;
  const Json* windowList = sim::member(world, "windowList");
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
  if (const Json* apps = sim::member(world, "accessibility"); apps && apps->is_array()) {
    constexpr std::size_t mostTargets = 3;
    for (const Json& e : *apps) {
      if (targets.size() == mostTargets) break;
      const Json* v = sim::member(e, "pid");
      auto pid = v ? json::integral(*v) : std::nullopt;
      if (!pid) continue;
      if (auto number = windowOf(*pid)) targets.emplace_back(*pid, *number);
    }
  }
  return targets;
}

// One of the window targets and a label to look for in it, which the input's hash picks: every
// pairing is some input's pick. Nothing when the world names no target.
struct LabelledWindow {
  std::int64_t pid;
  std::int64_t window;
  const char* label;
};
inline std::optional<LabelledWindow> labelledWindow(const std::vector<std::pair<std::int64_t, std::int64_t>>& targets,
                                                    const std::uint8_t* data, std::size_t size) {
  if (targets.empty()) return std::nullopt;
  constexpr std::array labels = {"Name", "Save"};
  const std::size_t choice = inputChoice(data, size);
  const auto& [pid, window] = targets[choice % targets.size()];
  return LabelledWindow{pid, window, labels[choice / targets.size() % labels.size()]};
}

// Makes the world the simulation's, and desk-helper ready to answer over it.
inline void useDeskWorld(Json world) {
  sim::reset(std::move(world));
  desk::initialize();
}

}  // namespace fuzz
