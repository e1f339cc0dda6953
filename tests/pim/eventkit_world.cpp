/*
 * Builds a world with an event store in memory and runs the helper against its file. Each ask()
 * writes `world` out first, so a test's edits count from the next command on, and whatever the
 * previous command saved is overwritten. Results are read back from the file and do not flow into
 * `world`.
 */
#include "tests/pim/eventkit_world.h"

#include "tests/pim/helper_run.h"

namespace pimtest {

EventKitWorld::EventKitWorld() {
  // This must be the file that writeWorld() creates, since write() hands over just the directory
  // while the helper and the readers use this path.
  path_ = dir_.path() + "/world.json";
  world = {
      {"osVersion", "14.5.0"},
      {"timeZone", "Europe/Berlin"},
      {"eventkit",
       {{"authorization", {{"event", "fullAccess"}, {"reminder", "fullAccess"}}},
        {"sources", {{{"id", "src-icloud"}, {"title", "iCloud"}}, {{"id", "src-work"}, {"title", "Exchange"}}}},
        {"calendars",
         {{{"id", "cal-work"}, {"source", "src-icloud"}, {"title", "Work"}, {"entityTypes", 1}, {"writable", true}},
          {{"id", "cal-holidays"},
           {"source", "src-icloud"},
           {"title", "Holidays"},
           {"entityTypes", 1},
           {"writable", false}},
          {{"id", "list-inbox"}, {"source", "src-icloud"}, {"title", "Inbox"}, {"entityTypes", 2}, {"writable", true}},
          {{"id", "cal-orphan"}, {"title", "Orphan"}, {"entityTypes", 1}, {"writable", true}},
          {{"id", "cal-both"}, {"source", "src-work"}, {"title", "Shared"}, {"entityTypes", 3}, {"writable", true}}}},
        {"events", Json::array()}}}};
}

void EventKitWorld::write() { e2e::writeWorld(dir_, world); }

Json EventKitWorld::ask(const std::string& application, const std::string& command, const Json& arguments) {
  write();
  auto a = runHelper({application, command}, arguments.dump(), {{"SIM_WORLD", path_}});
  expectOneLine(a);
  return a.json;
}

Json EventKitWorld::worldAfter() const { return e2e::readWorld(path_); }

Json EventKitWorld::recorded(const std::string& prefix) const {
  // rfind() with position 0 can match nowhere but at the start, which makes it a prefix test.
  Json out = Json::array();
  for (const Json& e : worldAfter().value("record", Json::array()))
    if (e.value("event", "").rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

}  // namespace pimtest
