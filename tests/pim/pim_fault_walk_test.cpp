// Every call pim-helper's calendar, reminders, contacts and location commands make to their
// stores, failed one at a time through the world's faults, over worlds with events, reminders,
// contacts and a fix: each call at its first, second, ... occurrence, until the run makes no such
// call any more. The answer is the clean run's value or one of the command's error codes, and a
// refusal leaves the store as it was.
#include "tests/pim/eventkit_world.h"
#include "tests/pim/world_run.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pimtest {
namespace {

const std::vector<const char*> calls = {
    "eventkit.calendarWithIdentifier", "eventkit.calendarsForEntityType",
    "eventkit.eventsMatching",         "eventkit.saveEvent",
    "eventkit.fetchReminders",         "eventkit.calendarItemWithIdentifier",
    "eventkit.saveReminder",
};

const std::set<std::string> errors = {"denied", "failed", "target", "identifier", "date"};

// Calls whose failure is an empty list, as the store gives for none: the answer may then be the
// command's answer for none, an empty list.
const std::set<std::string> listCalls = {"eventkit.calendarsForEntityType", "eventkit.eventsMatching"};

// The fixture's calendars, two events in March and three open reminders in the inbox.
void fill(EventKitWorld& w) {
  w.addEvent({{"id", "ev-1"},
              {"calendar", "cal-work"},
              {"title", "Standup"},
              {"start", "2025-03-10T09:00:00Z"},
              {"end", "2025-03-10T09:15:00Z"}});
  w.addEvent({{"id", "ev-2"},
              {"calendar", "cal-work"},
              {"title", "Review"},
              {"start", "2025-03-11T14:00:00Z"},
              {"end", "2025-03-11T15:00:00Z"}});
  w.eventkit()["reminders"] = Json::array();
  for (const char* id : {"r1", "r2", "r3"})
    w.eventkit()["reminders"].push_back({{"id", id}, {"calendar", "list-inbox"}, {"title", std::string("Task ") + id}});
  w.world["clock"] = "2025-03-10T12:00:00Z";
}

bool faulted(const Json& world) {
  for (const Json& e : world.value("record", Json::array()))
    if (e.value("event", "") == "fault") return true;
  return false;
}

void walk(const std::string& application, const std::string& command, const Json& arguments) {
  EventKitWorld w;
  fill(w);
  const Json clean = w.ask(application, command, arguments);
  ASSERT_TRUE(clean.contains("ok")) << application << " " << command << " " << clean;
  const Json storeBefore = w.world["eventkit"];
  for (const char* call : calls) {
    for (int nth = 1;; ++nth) {
      EventKitWorld f;
      fill(f);
      f.world["faults"] = {{{"call", call}, {"nth", nth}}};
      const Json answer = f.ask(application, command, arguments);
      const Json after = f.worldAfter();
      if (!faulted(after)) break;  // the run makes no more such calls
      SCOPED_TRACE(application + " " + command + " " + call + " #" + std::to_string(nth));
      ASSERT_TRUE(answer.is_object() && answer.size() == 1) << answer;
      if (answer.contains("ok")) {
        if (!(listCalls.count(call) && answer["ok"] == Json::array())) {
          EXPECT_EQ(answer, clean);
        }
      } else {
        ASSERT_TRUE(answer.value("error", Json()).is_string()) << answer;
        EXPECT_TRUE(errors.count(answer["error"].get<std::string>())) << answer;
        // A refusal changes nothing in the store.
        EXPECT_EQ(after["eventkit"]["events"], storeBefore["events"]);
        EXPECT_EQ(after["eventkit"]["reminders"], storeBefore["reminders"]);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(EventKitFaultWalk, CalendarCommands) {
  walk("calendar", "calendars", Json::object());
  walk("calendar", "events",
       {{"target", EventKitWorld::target("cal-work")},
        {"from", "2025-03-01T00:00:00Z"},
        {"to", "2025-04-01T00:00:00Z"}});
  walk("calendar", "create-event",
       {{"target", EventKitWorld::target("cal-work")},
        {"draft",
         {{"title", "Retro"},
          {"timing",
           {{"allDay", false},
            {"timeZone", "Europe/Berlin"},
            {"start", "2025-03-12T09:00:00Z"},
            {"end", "2025-03-12T10:00:00Z"}}}}}});
}

TEST(EventKitFaultWalk, RemindersCommands) {
  const Json inbox = {{"listId", "list-inbox"}, {"accountId", "src-icloud"}};
  walk("reminders", "lists", Json::object());
  walk("reminders", "reminders", {{"target", inbox}});
  walk("reminders", "reminder", {{"target", inbox}, {"id", "r2"}});
  walk("reminders", "complete-reminder", {{"target", inbox}, {"id", "r2"}, {"title", "Task r2"}});
  walk("reminders", "create-reminder",
       {{"target", inbox},
        {"title", "Call back"},
        {"due", {{"at", "2025-03-12T08:00:00Z"}, {"timeZone", "Europe/Berlin"}}}});
}

// The clean answer or a refusal, for a command whose world has no store to keep unchanged.
void walkWorld(const Json& world, const std::string& application, const std::string& command, const Json& arguments,
               const std::vector<const char*>& worldCalls) {
  WorldRun w;
  w.world = world;
  const Json clean = w.ask(application, command, arguments);
  ASSERT_TRUE(clean.contains("ok")) << application << " " << command << " " << clean;
  for (const char* call : worldCalls) {
    for (int nth = 1;; ++nth) {
      w.world = world;
      w.world["faults"] = {{{"call", call}, {"nth", nth}}};
      const Json answer = w.ask(application, command, arguments);
      if (!faulted(w.worldAfter())) break;
      SCOPED_TRACE(application + " " + command + " " + call + " #" + std::to_string(nth));
      ASSERT_TRUE(answer.is_object() && answer.size() == 1) << answer;
      if (answer.contains("ok")) {
        EXPECT_EQ(answer, clean);
      } else {
        ASSERT_TRUE(answer.value("error", Json()).is_string()) << answer;
        EXPECT_TRUE(errors.count(answer["error"].get<std::string>())) << answer;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(ContactsAndLocationFaultWalk, SearchAndCurrentFix) {
  const Json people = {
      {"contacts",
       {{"authorization", "authorized"},
        {"contacts",
         {{{"givenName", "Anna"}, {"familyName", "Berg"}, {"emails", {"anna@example.com"}}, {"phones", Json::array()}},
          {{"givenName", "Ben"}, {"familyName", "Anders"}, {"emails", Json::array()}, {"phones", {"+1 555 0100"}}}}}}}};
  walkWorld(people, "contacts", "search", {{"query", "Anna"}, {"limit", 10}}, {"contacts.enumerate"});
  walkWorld(people, "contacts", "search", {{"query", "555"}, {"limit", 10}}, {"contacts.enumerate"});
  const Json fix = {
      {"clock", 1773046800},
      {"location",
       {{"servicesEnabled", true},
        {"authorization", "authorized"},
        {"updates",
         {{{"at", 2}, {"locations", {{{"latitude", 52.52}, {"longitude", 13.40}, {"horizontalAccuracy", 65}}}}}}}}}};
  walkWorld(fix, "location", "current", Json::object(), {"location.locationServicesEnabled"});
}

}  // namespace
}  // namespace pimtest
