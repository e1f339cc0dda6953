// World files as a test author might write them: any accessibility trees, element lookups and
// window lists, focus, attribute writes, sessions and running applications. Reading them and
// answering requests over them must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "desk/inspection.h"
#include "desk/request_loop.h"
#include "desk/state.h"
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
  sim::reset(Json::object());
  return 0;
}
