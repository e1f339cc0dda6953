// World files as a test author might write them (the seeds of desk_world): the running and
// installed applications, what opening them does, and sessions. Switching to an application by
// name ("switchApp"), by the names the world's applications and bundles carry and the special
// name, over them must never crash or hang. Each run switches once, and in half the runs a second
// time: the input's hash chooses whether, and the names (of the first sixteen: the special name,
// Safari, then the world's applications' and bundles' names; the same one twice switches to what
// the first switch launched). desk_world_maps opens Maps over the same worlds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/request_loop.h"
#include "desk/state.h"
#include "desk/switch_app.h"
#include "fuzz/desk_worlds.h"
#include "fuzz/end_run.h"
#include "platform/json.h"
#include "platform/sim/world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startDeskWorlds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = fuzz::deskWorld(data, size);
  if (!world) return 0;
  fuzz::useDeskWorld(std::move(*world));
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
  std::size_t choice = fuzz::inputChoice(data, size);
  const bool twice = choice % 2 == 1;
  choice /= 2;
  for (std::int64_t id : {20, 21}) {
    if (id == 21 && !twice) break;
    const std::string& name = names[choice % names.size()];
    choice /= names.size();
    Json request = {{"id", id}, {"op", "switchApp"}, {"name", name}};
    if (json::isValidObject(request)) desk::dispatchRequest({id, std::move(request)});
  }
  fuzz::endRun();
  return 0;
}
