// Runs the built pim-helper against a world file of its own, as the host app does.
#pragma once

#include "platform/json.h"
#include "tests/support/child.h"

#include <string>

namespace pimtest {

class WorldRun {
 public:
  WorldRun() : path_(dir_.path() + "/world.json") {}
  // Runs `<application> <command>` with the argument object (written as JSON) and returns the
  // answer line's JSON, after checking that the run wrote one line and exited with status 0.
  Json ask(const std::string& application, const std::string& command, const Json& arguments = Json::object());
  // The world file as the last run left it, and the entries of its record with this event name.
  Json worldAfter() const { return e2e::readWorld(path_); }
  Json recorded(const std::string& event) const;

  Json world = Json::object();  // written before each run

 private:
  e2e::TempDir dir_;
  std::string path_;
};

}  // namespace pimtest
