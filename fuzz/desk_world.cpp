// World files as a test author might write them: any accessibility trees, element lookups and
// World files as a test author might write them: any accessibility trees, element lookups and
// window lists, focus, attribute writes, sessions, running and installed applications and what
// opening them does. Reading them and answering requests over them must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/inspection.h"
#include "desk/request_loop.h"
#include "desk/state.h"
#include "desk/switch_app.h"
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
  // window listed), for the operations that take a pid and a window. One window per application:
  // a search walks the application's whole tree whichever window is asked for, so other pairings
  // would repeat that walk to reach only the check of the window number.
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
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 100.0}, {500.0, 300.0}, {-20.5, 7.25}}) desk::hit(1, x, y);
  desk::windows(2, {-10000, -10000, 20000, 20000});
  desk::windows(3, {100, 100, -50, 0});
  // The core keys too: the session, the running applications and the frontmost one.
  for (std::string_view line : {R"({"id":4,"op":"application","pid":412})", R"({"id":5,"op":"front"})",
                                R"({"id":6,"op":"restore"})", R"({"id":7,"op":"haptic"})"}) {
    if (auto request = desk::readRequest(line)) desk::dispatchRequest(*request);
  }
  std::int64_t id = 10;
  desk::dispatchRequest({id++, {{"op", "focusedApp"}}});
  for (const auto& [pid, number] : targets) {
    for (const char* label : {"Name", "Save"}) {
      desk::dispatchRequest(
          {id++, {{"op", "highlight"}, {"pid", pid}, {"label", label}, {"window", std::to_string(number)}}});
      desk::dispatchRequest(
          {id++, {{"op", "fill"}, {"pid", pid}, {"window", number}, {"label", label}, {"value", "Ana"}}});
    }
  }
  // Switching and launching: by the names the world's applications and bundles carry, so the
  // searches find something, and the special name; each open runs to its end on the clock.
  std::vector<std::string> names = {"Raycast Notes", "Safari"};
  {
    auto guard = sim::lock();
    const Json& w = sim::world();
    if (const Json* apps = sim::member(w, "applications"); apps && apps->is_array()) {
      for (const Json& a : *apps)
        if (const Json* n = sim::member(a, "name"); n && n->is_string()) names.push_back(n->get<std::string>());
    }
    if (const Json* folders = sim::member(w, "installed"); folders && folders->is_object()) {
      for (const Json& entries : *folders) {
        if (!entries.is_array()) continue;
        for (const Json& e : entries)
          if (const Json* f = sim::member(e, "file"); f && f->is_string())
            names.push_back(std::string(desk::bundleFileName(f->get<std::string>())));
      }
    }
  }
  constexpr std::size_t mostNames = 16;
  if (names.size() > mostNames) names.resize(mostNames);
  for (const std::string& name : names) {
    const std::int64_t n = id++;
    Json request = {{"id", n}, {"op", "switchApp"}, {"name", name}};
    if (json::isValidObject(request)) desk::dispatchRequest({n, std::move(request)});
  }
  for (std::string_view line :
       {R"({"id":30,"op":"openMaps"})", R"({"id":31,"op":"openMaps","route":{"origin":"A+B","destination":"C&D"}})"}) {
    if (auto request = desk::readRequest(line)) desk::dispatchRequest(*request);
  }
  fuzz::endRun();
  return 0;
}
