// Runs the built pim-helper's calendar and reminders commands against a world file holding an
// event store, as the host app runs them: one process per command.
#pragma once

#include "platform/json.h"
#include "tests/support/child.h"

#include <string>

namespace pimtest {

// A world with full access to events, one account and its calendars:
//   "cal-work"   (events, writable)          "cal-holidays" (events, read-only)
//   "list-inbox" (reminders, writable)       "cal-orphan"   (events, of no account)
//   "cal-both"   (events and reminders)
class EventKitWorld {
 public:
  EventKitWorld();

  // Runs `<application> <command>` with the argument object; the answer line's JSON.
  Json ask(const std::string& application, const std::string& command, const Json& arguments);
  Json askCalendar(const std::string& command, const Json& arguments) { return ask("calendar", command, arguments); }
  // The world file as the last run left it.
  Json worldAfter() const;
  // The record entries of the last run's world whose "event" starts with `prefix`.
  Json recorded(const std::string& prefix) const;
  const std::string& path() const { return path_; }
  // Writes the world file as `world` now holds it.
  void write();

  Json world;
  Json& eventkit() { return world["eventkit"]; }
  Json& events() { return world["eventkit"]["events"]; }
  void addEvent(Json event) { events().push_back(std::move(event)); }

  // The approved-calendar reference of a calendar of the default account.
  static Json target(const std::string& calendarId) {
    return {{"calendarId", calendarId}, {"accountId", "src-icloud"}};
  }

 private:
  e2e::TempDir dir_;
  std::string path_;
};

}  // namespace pimtest
