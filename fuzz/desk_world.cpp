// World files as a test author might write them: any accessibility trees, element lookups and
// World files as a test author might write them: any accessibility trees, element lookups and
// window lists, focus, attribute writes, sessions, running and installed applications and what
// opening them does. Reading them and answering requests over them must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "desk/inspection.h"
#include "desk/request_loop.h"
#include "desk/state.h"
#include "desk/switch_app.h"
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
  // The applications and windows the world names, for the operations that take a pid and a window.
  std::vector<std::int64_t> pids, numbers;
  auto collect = [](const Json* list, const char* key, std::vector<std::int64_t>& out) {
    if (!list || !list->is_array()) return;
    for (const Json& e : *list) {
      if (out.size() == 3) break;
      if (const Json* v = sim::member(e, key)) {
        if (auto n = json::integral(*v)) out.push_back(*n);
      }
    }
  };
  collect(sim::member(*world, "accessibility"), "pid", pids);
  collect(sim::member(*world, "windowList"), "kCGWindowNumber", numbers);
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
  for (std::int64_t pid : pids) {
    for (std::int64_t number : numbers) {
      for (const char* label : {"Name", "Save"}) {
        desk::dispatchRequest(
            {id++, {{"op", "highlight"}, {"pid", pid}, {"label", label}, {"window", std::to_string(number)}}});
        desk::dispatchRequest(
            {id++, {{"op", "fill"}, {"pid", pid}, {"window", number}, {"label", label}, {"value", "Ana"}}});
      }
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
  sim::reset(Json::object());
  return 0;
}
