/*
 * Each ask writes the world out, runs the helper on that file and returns its JSON answer;
 * recorded then picks entries by name from what the run left.
 */
#include "tests/pim/world_run.h"

#include "tests/pim/helper_run.h"

namespace pimtest {

Json WorldRun::ask(const std::string& application, const std::string& command, const Json& arguments) {
  e2e::writeWorld(dir_, world);
  auto a = runHelper({application, command}, arguments.dump(), {{"SIM_WORLD", path_}, {"HOME", "/nonexistent"}});
  expectOneLine(a);
  return a.json;
}

Json WorldRun::recorded(const std::string& event) const {
  Json out = Json::array();
  for (const Json& e : worldAfter().value("record", Json::array()))
    if (e.value("event", "") == event) out.push_back(e);
  return out;
}

}  // namespace pimtest
