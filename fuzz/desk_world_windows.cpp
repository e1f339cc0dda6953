// World files as a test author might write them (the seeds of desk_world): window lists, the
// running applications and their accessibility trees, and sessions. Listing the windows in a
// rectangle ("windows"), with each application's protection checked over its tree, must never
// crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "desk/inspection.h"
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
  sim::reset(std::move(*world));
  desk::initialize();
  desk::windows(2, {-10000, -10000, 20000, 20000});
  desk::windows(3, {100, 100, -50, 0});
  fuzz::endRun();
  return 0;
}
