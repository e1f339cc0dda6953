// Every call pim-helper's calendar, reminders, contacts and location commands make to their
// stores, failed one at a time through the world's faults, over worlds with events, reminders,
// contacts and a fix: each call at its first, second, ... occurrence, until the run makes no such
// call any more. The answer is the clean run's value or one of the command's error codes, and a
// refusal leaves the store as it was.
#include "tests/pim/eventkit_world.h"
#include "tests/pim/world_run.h"

#include <gtest/gtest.h>

#include <optional>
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

// Two people, and a location fix two seconds in.
const Json people = {
    {"contacts",
     {{"authorization", "authorized"},
      {"contacts",
       {{{"givenName", "Anna"}, {"familyName", "Berg"}, {"emails", {"anna@example.com"}}, {"phones", Json::array()}},
        {{"givenName", "Ben"}, {"familyName", "Anders"}, {"emails", Json::array()}, {"phones", {"+1 555 0100"}}}}}}}};

const Json fix = {
    {"clock", 1773046800},
    {"location",
     {{"servicesEnabled", true},
      {"authorization", "authorized"},
      {"updates",
       {{{"at", 2}, {"locations", {{{"latitude", 52.52}, {"longitude", 13.40}, {"horizontalAccuracy", 65}}}}}}}}}};

TEST(ContactsAndLocationFaultWalk, SearchAndCurrentFix) {
  walkWorld(people, "contacts", "search", {{"query", "Anna"}, {"limit", 10}}, {"contacts.enumerate"});
  walkWorld(people, "contacts", "search", {{"query", "555"}, {"limit", 10}}, {"contacts.enumerate"});
  walkWorld(fix, "location", "current", Json::object(), {"location.locationServicesEnabled"});
}

// ---- the permission checks and requests, and starting and stopping location updates ----

// A call to fail and what the command may answer then.
struct PermissionWalk {
  std::string application;
  std::string command;
  Json arguments;
  std::string call;
  // The codes to fail it with (nothing: the call's default).
  std::vector<std::optional<int>> codes;
  // The refusals the command may answer when the call fails.
  std::set<std::string> refusals;
  // Whether the clean answer may come back when the call fails once: a status read that does not
  // gate the answer (the delegate hearing its status), or a stop after the fix was had.
  bool cleanAllowed = false;
  // Also fail every call of it from the first on: a status check that always answers the code. The
  // answer is then a refusal.
  bool everyCall = false;
  // The command asks the user when the status is "not determined": a check failed with that code
  // leads to a request, which the system answers with the real, granted, state.
  bool asks = false;
};

// World values a refusal leaves as they were: the permissions and the stores.
const std::vector<std::string> keptOnRefusal = {
    "/eventkit/authorization", "/eventkit/events",        "/eventkit/reminders",
    "/contacts/authorization", "/location/authorization", "/contacts/contacts",
};

Json at(const Json& world, const std::string& pointer) {
  const Json::json_pointer p(pointer);
  return world.contains(p) ? world.at(p) : Json();
}

void checkRefusalOrClean(const PermissionWalk& k, const Json& world, const Json& clean, const Json& answer,
                         const Json& after, bool cleanAllowed) {
  ASSERT_TRUE(answer.is_object() && answer.size() == 1) << answer;
  if (answer.contains("ok")) {
    EXPECT_TRUE(cleanAllowed) << "answered as granted: " << answer;
    EXPECT_EQ(answer, clean);
    return;
  }
  ASSERT_TRUE(answer.value("error", Json()).is_string()) << answer;
  EXPECT_TRUE(k.refusals.count(answer["error"].get<std::string>())) << answer;
  for (const std::string& pointer : keptOnRefusal) EXPECT_EQ(at(after, pointer), at(world, pointer)) << pointer;
  // A failed request shows no prompt, a failed start or stop is not recorded.
  for (const Json& e : after.value("record", Json::array())) EXPECT_NE(e.value("event", ""), k.call) << e;
}

void walkPermission(const Json& world, const PermissionWalk& k) {
  WorldRun w;
  w.world = world;
  const Json clean = w.ask(k.application, k.command, k.arguments);
  ASSERT_TRUE(clean.contains("ok")) << k.application << " " << k.command << " " << clean;
  for (const auto& code : k.codes) {
    const std::string codeText = code ? std::to_string(*code) : "default";
    for (int nth = 1;; ++nth) {
      w.world = world;
      Json rule = {{"call", k.call}, {"nth", nth}};
      if (code) rule["code"] = *code;
      w.world["faults"] = Json::array({rule});
      const Json answer = w.ask(k.application, k.command, k.arguments);
      const Json after = w.worldAfter();
      if (!faulted(after)) {
        EXPECT_GT(nth, 1) << k.application << " " << k.command << " never makes " << k.call;
        break;
      }
      SCOPED_TRACE(k.application + " " + k.command + " " + k.call + " #" + std::to_string(nth) + " code " + codeText);
      checkRefusalOrClean(k, world, clean, answer, after, k.cleanAllowed || (k.asks && code == 0));
      if (::testing::Test::HasFailure()) return;
    }
    if (!k.everyCall) continue;
    SCOPED_TRACE(k.application + " " + k.command + " every " + k.call + " code " + codeText);
    w.world = world;
    Json rule = {{"call", k.call}, {"times", 1000000}};
    if (code) rule["code"] = *code;
    w.world["faults"] = Json::array({rule});
    const Json answer = w.ask(k.application, k.command, k.arguments);
    checkRefusalOrClean(k, world, clean, answer, w.worldAfter(), k.asks && code == 0);
    if (::testing::Test::HasFailure()) return;
  }
}

// The status a failed check may answer: each state that grants nothing, and one no system knows.
const std::vector<std::optional<int>> eventKitStatuses = {std::nullopt, 0, 1, 2, 4, 99};
const std::vector<std::optional<int>> contactsStatuses = {std::nullopt, 0, 1, 2, 99};
const std::vector<std::optional<int>> locationStatuses = {std::nullopt, 0, 1, 2, 4, 99};
const std::set<std::string> denial = {"denied"};

Json filledEventKitWorld() {
  EventKitWorld w;
  fill(w);
  return w.world;
}

TEST(PermissionFaultWalk, AFailedEventKitStatusCheckNeverGrants) {
  const Json world = filledEventKitWorld();
  const Json inbox = {{"listId", "list-inbox"}, {"accountId", "src-icloud"}};
  struct Command {
    std::string application, command;
    Json arguments;
    bool asks;
  } commands[] = {
      {"calendar", "access", Json::object(), true},
      {"calendar", "calendars", Json::object(), false},
      {"calendar",
       "events",
       {{"target", EventKitWorld::target("cal-work")},
        {"from", "2025-03-01T00:00:00Z"},
        {"to", "2025-04-01T00:00:00Z"}},
       false},
      {"calendar",
       "create-event",
       {{"target", EventKitWorld::target("cal-work")},
        {"draft",
         {{"title", "Retro"},
          {"timing",
           {{"allDay", false},
            {"timeZone", "UTC"},
            {"start", "2025-03-12T09:00:00Z"},
            {"end", "2025-03-12T10:00:00Z"}}}}}},
       false},
      {"reminders", "access", Json::object(), true},
      {"reminders", "lists", Json::object(), false},
      {"reminders", "reminders", {{"target", inbox}}, false},
      {"reminders", "complete-reminder", {{"target", inbox}, {"id", "r2"}, {"title", "Task r2"}}, false},
      {"reminders", "create-reminder", {{"target", inbox}, {"title", "Call back"}}, false},
  };
  for (const Command& c : commands) {
    walkPermission(world, {c.application, c.command, c.arguments, "eventkit.authorizationStatus", eventKitStatuses,
                           denial, false, true, c.asks});
    if (HasFailure()) return;
  }
}

TEST(PermissionFaultWalk, AFailedEventKitRequestIsARefusalAndShowsNoPrompt) {
  Json world = filledEventKitWorld();
  world["eventkit"]["authorization"] = {{"event", "notDetermined"}, {"reminder", "notDetermined"}};
  world["eventkit"]["prompt"] = {{"event", {{"answer", true}, {"after", 3}}}, {"reminder", {{"answer", true}}}};
  // EventKit's own error codes, and one it does not define.
  const std::vector<std::optional<int>> codes = {std::nullopt, 1, 29, 1000};
  walkPermission(world, {"calendar", "access", Json::object(), "eventkit.requestFullAccessToEvents", codes, denial});
  walkPermission(world,
                 {"reminders", "access", Json::object(), "eventkit.requestFullAccessToReminders", codes, denial});
  world["osVersion"] = "13.6.0";  // the request by entity type
  walkPermission(world, {"calendar", "access", Json::object(), "eventkit.requestAccess", codes, denial});
  walkPermission(world, {"reminders", "access", Json::object(), "eventkit.requestAccess", codes, denial});
}

TEST(PermissionFaultWalk, ContactsStatusAndRequest) {
  const Json byName = {{"query", "Anna"}, {"limit", 10}};
  walkPermission(people, {"contacts", "search", byName, "contacts.authorizationStatus", contactsStatuses, denial, false,
                          true, false});
  walkPermission(people, {"contacts", "access", Json::object(), "contacts.authorizationStatus", contactsStatuses,
                          denial, false, true, true});
  Json asking = people;
  asking["contacts"]["authorization"] = "notDetermined";
  asking["contacts"]["prompt"] = {{"answer", true}, {"after", 2}};
  // CNErrorCodeAuthorizationDenied, a communication error, a data access error.
  walkPermission(asking,
                 {"contacts", "access", Json::object(), "contacts.requestAccess", {std::nullopt, 1, 2, 100}, denial});
}

// A name the formatter cannot write is the answer for a contact without one: "".
TEST(PermissionFaultWalk, AContactsNameNotWrittenIsEmpty) {
  for (const Json& arguments : {Json{{"query", "Anna"}, {"limit", 10}}, Json{{"query", "555"}, {"limit", 10}},
                                Json{{"query", "@example.com"}, {"limit", 10}}}) {
    WorldRun w;
    w.world = people;
    const Json clean = w.ask("contacts", "search", arguments);
    ASSERT_TRUE(clean.contains("ok") && !clean["ok"].empty()) << clean;
    for (int nth = 1;; ++nth) {
      w.world = people;
      w.world["faults"] = {{{"call", "contacts.stringFromContact"}, {"nth", nth}}};
      const Json answer = w.ask("contacts", "search", arguments);
      if (!faulted(w.worldAfter())) break;
      SCOPED_TRACE(arguments.dump() + " #" + std::to_string(nth));
      ASSERT_TRUE(answer.contains("ok")) << answer;
      ASSERT_EQ(answer["ok"].size(), clean["ok"].size()) << answer;
      int unnamed = 0;
      for (std::size_t i = 0; i < clean["ok"].size(); ++i) {
        Json expected = clean["ok"][i];
        if (answer["ok"][i]["name"] == "") {
          expected["name"] = "";
          ++unnamed;
        }
        EXPECT_EQ(answer["ok"][i], expected);
      }
      EXPECT_EQ(unnamed, 1);
    }
  }
}

TEST(PermissionFaultWalk, LocationStatusRequestAndUpdates) {
  const std::set<std::string> refusals = {"denied", "failed"};
  // The delegate hears its status once, as any new delegate does: failed there, the fix still comes.
  walkPermission(fix, {"location", "current", Json::object(), "location.authorizationStatus", locationStatuses, denial,
                       true, true, false});
  walkPermission(fix, {"location", "access", Json::object(), "location.authorizationStatus", locationStatuses, refusals,
                       true, true, true});
  Json asking = fix;
  asking["location"]["authorization"] = "notDetermined";
  asking["location"]["prompt"] = {{"answer", "authorized"}, {"after", 5}};
  walkPermission(
      asking,
      {"location", "access", Json::object(), "location.requestWhenInUseAuthorization", {std::nullopt}, refusals});
  // Location unknown (the service goes on trying, until the wait ends), denied, network.
  walkPermission(
      fix,
      {"location", "current", Json::object(), "location.startUpdatingLocation", {std::nullopt, 0, 1, 2}, refusals});
  // A stop that fails comes after the fix was had: the answer stands.
  walkPermission(fix,
                 {"location", "current", Json::object(), "location.stopUpdatingLocation", {std::nullopt}, {}, true});
}

}  // namespace
}  // namespace pimtest
