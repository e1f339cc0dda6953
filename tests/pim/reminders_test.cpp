// The reminders commands through the built helper: lists, the open reminders of a list and their
// due dates in their zones, one reminder, completing under its present title, creating with a due
// instant kept exactly; every refusal leaves the world's reminders as they were.
#include "tests/pim/eventkit_world.h"

#include <gtest/gtest.h>

#include <string>

namespace pimtest {
namespace {

// The default pair belongs together: list-inbox sits in src-icloud. A test gives one argument to
// get a list that does not exist, or both to get a list that exists under a different account.
// Either mismatch is expected to be refused with "target".
Json target(const std::string& list = "list-inbox", const std::string& account = "src-icloud") {
  return {{"listId", list}, {"accountId", account}};
}

// Leaves out "completed" and "due", so the reminder counts as open and has no due date until a
// test adds them. The title follows from the id, "Task r1" for "r1", and several tests spell it
// out, so changing the pattern here breaks their expected answers.
Json reminder(const std::string& id, const std::string& list = "list-inbox") {
  return {{"id", id}, {"calendar", list}, {"title", "Task " + id}};
}

// The components a due instant is saved as, in the zone `zone`.
Json savedDue(int year, int month, int day, int hour, int minute, int second, int nanosecond, const std::string& zone) {
  // Every component is written, zeros included, because the saved reminder is compared as a whole
  // object. Only the nanosecond gets a tolerance, in the test that creates reminders.
  return {{"year", year},     {"month", month},           {"day", day},      {"hour", hour}, {"minute", minute},
          {"second", second}, {"nanosecond", nanosecond}, {"timeZone", zone}};
}

// A world with a read-only list and a second writable one beside the fixture's lists.
void addLists(EventKitWorld& w) {
  // Shares its title "Shared" with the fixture's cal-both, so an answer can be matched to a list
  // only by its id. It is also the list that writing commands must refuse.
  w.eventkit()["calendars"].push_back(
      {{"id", "list-shared"}, {"source", "src-icloud"}, {"title", "Shared"}, {"entityTypes", 2}, {"writable", false}});
  // The order of the two pushes matters: the test of the "lists" command compares the whole array,
  // with the fixture's lists first, then list-shared, then list-home.
  w.eventkit()["calendars"].push_back(
      {{"id", "list-home"}, {"source", "src-icloud"}, {"title", "Home"}, {"entityTypes", 2}, {"writable", true}});
  // Empties the store, so a test must add its reminders after calling this function; any added
  // earlier are lost. Starting empty is also what lets the create test expect exactly one saved
  // reminder.
  w.eventkit()["reminders"] = Json::array();
}

// Fixes the command group, which comes back in the recorded events: "access" sent through here is
// recorded as "reminders access".
Json ask(EventKitWorld& w, const std::string& command, const Json& arguments) {
  return w.ask("reminders", command, arguments);
}

Json ok(const Json& value) { return {{"ok", value}}; }
// Answers are compared for equality, so a refusal has to carry the code and nothing else; an extra
// field in the answer would fail the tests.
Json error(const std::string& code) { return {{"error", code}}; }

// Runs a command that must refuse, and checks that the world's reminders and record stayed as
// they were.
void expectRefusal(EventKitWorld& w, const std::string& command, const Json& arguments, const std::string& code,
                   const std::string& name) {
  // Taken from the world the command starts with and compared with the world it leaves behind. The
  // starting world must therefore not contain "nextReminderNumber" already, or the check below
  // fails whatever the command does.
  const Json before = w.world["eventkit"]["reminders"];
  EXPECT_EQ(ask(w, command, arguments), error(code)) << name;
  const Json after = w.worldAfter();
  EXPECT_EQ(after["eventkit"]["reminders"], before) << name;
  // Catches a refusal that leaves the reminders alone but still writes this key.
  EXPECT_FALSE(after["eventkit"].contains("nextReminderNumber")) << name;
  // Holds for failures at the save itself too: with "saveError" or a failing "saveReminder" in the
  // world, no save may show up in the record.
  EXPECT_EQ(w.recorded("eventkit.saveReminder"), Json::array()) << name;
}

TEST(Reminders, ListsEveryReminderListWithoutPrompting) {
  EventKitWorld w;
  addLists(w);
  EXPECT_EQ(ask(w, "lists", Json::object()), ok(Json::array({{{"accountId", "src-icloud"},
                                                              {"listId", "list-inbox"},
                                                              {"accountName", "iCloud"},
                                                              {"name", "Inbox"},
                                                              {"writable", true}},
                                                             {{"accountId", "src-work"},
                                                              {"listId", "cal-both"},
                                                              {"accountName", "Exchange"},
                                                              {"name", "Shared"},
                                                              {"writable", true}},
                                                             {{"accountId", "src-icloud"},
                                                              {"listId", "list-shared"},
                                                              {"accountName", "iCloud"},
                                                              {"name", "Shared"},
                                                              {"writable", false}},
                                                             {{"accountId", "src-icloud"},
                                                              {"listId", "list-home"},
                                                              {"accountName", "iCloud"},
                                                              {"name", "Home"},
                                                              {"writable", true}}})));
  // The prompt is set up to say yes, so a command that asked would be given access. Getting
  // "denied" with an empty request record shows that "lists" never asks, not even at
  // "notDetermined", and that "writeOnly" is not enough to read lists.
  for (const char* status : {"writeOnly", "notDetermined", "denied"}) {
    w.eventkit()["authorization"]["reminder"] = status;
    w.eventkit()["prompt"] = {{"reminder", {{"answer", true}}}};
    EXPECT_EQ(ask(w, "lists", Json::object()), error("denied")) << status;
    EXPECT_EQ(w.recorded("eventkit.request"), Json::array()) << status;
  }
}

TEST(Reminders, AccessAsksOnceAndKeepsTheAnswer) {
  EventKitWorld w;
  addLists(w);
  // Replaces the whole authorization object. Event access starts as "denied" so that the later
  // check can show that a yes for reminders changes the reminder entry alone.
  w.eventkit()["authorization"] = {{"event", "denied"}, {"reminder", "notDetermined"}};
  w.eventkit()["prompt"] = {{"reminder", {{"answer", true}, {"after", 3}}}};
  EXPECT_EQ(ask(w, "access", Json::object()), ok(true));
  EXPECT_EQ(w.recorded("eventkit.request"), (Json::array({{{"event", "eventkit.requestFullAccessToReminders"},
                                                           {"type", "reminder"},
                                                           {"time", 1767225600},
                                                           {"command", "reminders access"}}})));
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas inside Json{...} would otherwise split the macro's arguments.
  EXPECT_EQ(w.worldAfter()["eventkit"]["authorization"], (Json{{"event", "denied"}, {"reminder", "fullAccess"}}));
  // The prompt set above would still answer yes, yet "writeOnly" has to end in "denied": a status
  // that has already been decided is not turned into full access.
  w.eventkit()["authorization"]["reminder"] = "writeOnly";
  EXPECT_EQ(ask(w, "access", Json::object()), error("denied"));
}

TEST(Reminders, AnswersTheFirst101OpenOnesInStoreOrder) {
  EventKitWorld w;
  addLists(w);
  // A reference into the world, so each push_back below changes the store that the command will
  // read.
  Json& all = w.eventkit()["reminders"];
  // 130 open and 40 completed, interleaved, in an order no sort would give; some in another list.
  for (int i = 0; i < 170; ++i) {
    // 37 and 170 share no factor, so i * 37 % 170 gives each number from 0 to 169 exactly once:
    // r0, r37, r74, r111, r148, r15 and so on. The ids are unique, and sorting by id or title
    // would give a different order from the store's.
    Json r = reminder(std::string("r").append(std::to_string((i * 37) % 170)));
    // Four of every 17 are completed, which over 170 makes ten blocks of four, so 40. The first
    // four in the store are among them, so an answer that ignored completion would be wrong from
    // its first entry.
    if (i % 17 < 4) r["completed"] = true;
    all.push_back(r);
    if (i % 50 == 0) all.push_back(reminder(std::string("other").append(std::to_string(i)), "list-home"));
  }
  // Filters first and counts afterwards: completed reminders and those of list-home use up none of
  // the 101 places. The last one taken is at i = 132, r124, since seven blocks of 17 give 91 open
  // ones and the eighth gives the other ten. A limit applied before the filter would return fewer.
  Json expected = Json::array();
  for (const Json& r : all)
    if (r["calendar"] == "list-inbox" && !r.value("completed", false) && expected.size() < 101)
      expected.push_back({{"id", r["id"]}, {"title", r["title"]}});
  // Guards the test data: with fewer than 101 open reminders the comparison below could pass
  // without the limit ever being reached. Here 29 open ones have to be left out.
  ASSERT_EQ(expected.size(), 101u);
  w.eventkit()["fetchAfter"] = 2;
  EXPECT_EQ(ask(w, "reminders", {{"target", target()}}), ok(expected));

  // A failed fetch must be answered as an error, not as an empty list, which would look like a
  // list with nothing open. The code is "target", the same as for a list that does not match.
  w.eventkit()["fail"] = {"fetchReminders"};
  EXPECT_EQ(ask(w, "reminders", {{"target", target()}}), error("target"));
}

TEST(Reminders, RefusesBeforeFetchingWhenTheListIsNotApproved) {
  struct Case {
    std::string name;
    Json arguments;
    std::string code;
  } cases[] = {
      {"no target", Json::object(), "failed"},
      {"target not an object", {{"target", "list-inbox"}}, "failed"},
      {"unknown list", {{"target", target("list-gone")}}, "target"},
      {"another account", {{"target", target("list-inbox", "src-work")}}, "target"},
      {"an event calendar", {{"target", target("cal-work")}}, "target"},
  };
  for (const auto& k : cases) {
    EventKitWorld w;
    addLists(w);
    // Puts an open reminder in list-inbox, so a command that ignored the bad target would have
    // something to answer.
    w.eventkit()["reminders"].push_back(reminder("r1"));
    EXPECT_EQ(ask(w, "reminders", k.arguments), error(k.code)) << k.name;
  }
}

TEST(Reminders, DueDatesReadInTheirZone) {
  struct Case {
    std::string name;
    std::string currentZone;
    Json due;       // the world's components
    // Without an hour the due date stays a plain day and is not shifted by any zone; with an hour,
    // even 0, it becomes a UTC instant. Midnight on March 10 in Kiritimati, 14 hours ahead, is
    // 10:00 UTC on March 9. "timeZone" appears only when the components name a zone. Components
    // without a day, with an unknown zone or in another calendar give neither field, but the
    // reminder itself is still answered.
    Json expected;  // the record's "due" and "timeZone"
  } cases[] = {
      {"a day in the current zone, east of UTC",
       "Pacific/Kiritimati",
       {{"year", 2025}, {"month", 3}, {"day", 10}},
       {{"due", "2025-03-10"}}},
      {"a day in the current zone, west of UTC",
       "Pacific/Pago_Pago",
       {{"year", 2025}, {"month", 3}, {"day", 10}},
       {{"due", "2025-03-10"}}},
      {"a day in its own zone",
       "Pacific/Pago_Pago",
       {{"year", 2025}, {"month", 12}, {"day", 31}, {"timeZone", "Pacific/Kiritimati"}},
       {{"due", "2025-12-31"}, {"timeZone", "Pacific/Kiritimati"}}},
      {"a time in its zone",
       "UTC",
       {{"year", 2025}, {"month", 3}, {"day", 10}, {"hour", 9}, {"minute", 0}, {"timeZone", "Europe/Berlin"}},
       {{"due", "2025-03-10T08:00:00Z"}, {"timeZone", "Europe/Berlin"}}},
      {"midnight is a time",
       "Pacific/Kiritimati",
       {{"year", 2025}, {"month", 3}, {"day", 10}, {"hour", 0}},
       {{"due", "2025-03-09T10:00:00Z"}}},
      {"a fixed offset",
       "UTC",
       {{"year", 2025}, {"month", 10}, {"day", 26}, {"hour", 2}, {"minute", 30}, {"timeZone", "GMT+0200"}},
       {{"due", "2025-10-26T00:30:00Z"}, {"timeZone", "GMT+0200"}}},
      {"no day", "UTC", {{"year", 2025}, {"month", 3}, {"timeZone", "Europe/Berlin"}}, Json::object()},
      {"an unknown zone",
       "UTC",
       {{"year", 2025}, {"month", 3}, {"day", 10}, {"timeZone", "Mars/Olympus"}},
       Json::object()},
      {"another calendar",
       "UTC",
       {{"year", 2568}, {"month", 3}, {"day", 10}, {"calendar", "buddhist"}},
       Json::object()},
  };
  for (const auto& k : cases) {
    EventKitWorld w;
    addLists(w);
    // Applies only where the components name no zone; the cases with a zone of their own must give
    // the same result whatever is set here.
    w.world["timeZone"] = k.currentZone;
    Json r = reminder("r1");
    r["due"] = k.due;
    w.eventkit()["reminders"].push_back(r);
    Json expected = {{"id", "r1"}, {"title", "Task r1"}};
    // An empty k.expected adds nothing, so those cases require a record without "due" or
    // "timeZone", not one with empty values.
    expected.update(k.expected);
    EXPECT_EQ(ask(w, "reminders", {{"target", target()}}), ok(Json::array({expected}))) << k.name;
    // The single-reminder command must give the same record as the list command, so both have to
    // read due dates by the same rules.
    EXPECT_EQ(ask(w, "reminder", {{"target", target()}, {"id", "r1"}}), ok(expected)) << k.name;
  }
}

TEST(Reminders, OneReminderOnlyFromTheApprovedList) {
  EventKitWorld w;
  addLists(w);
  Json untitled = reminder("r-untitled");
  // Removes the key rather than setting an empty string: a reminder without a title must be
  // answered with the title "".
  untitled.erase("title");
  Json orphan = reminder("r-orphan");
  orphan.erase("calendar");
  w.eventkit()["reminders"] = {reminder("r1"), reminder("r-home", "list-home"), untitled, orphan};
  // The event is placed in list-inbox itself, so checking the list alone would let ev-1 through.
  // It has to be refused because it is not a reminder.
  w.addEvent({{"id", "ev-1"},
              {"calendar", "list-inbox"},
              {"title", "An event"},
              {"start", "2025-03-10T09:00:00Z"},
              {"end", "2025-03-10T10:00:00Z"}});
  EXPECT_EQ(ask(w, "reminder", {{"target", target()}, {"id", "r1"}}), ok({{"id", "r1"}, {"title", "Task r1"}}));
  EXPECT_EQ(ask(w, "reminder", {{"target", target()}, {"id", "r-untitled"}}),
            ok({{"id", "r-untitled"}, {"title", ""}}));
  // Each id that is a text but names no reminder of the target list gets the same code,
  // "identifier", whether the item is in another list, in no list, an event or nowhere. A missing
  // or non-text argument is "failed".
  struct Case {
    std::string name;
    Json arguments;
    std::string code;
  } cases[] = {
      {"another list", {{"target", target()}, {"id", "r-home"}}, "identifier"},
      {"an event", {{"target", target()}, {"id", "ev-1"}}, "identifier"},
      {"no such item", {{"target", target()}, {"id", "r-gone"}}, "identifier"},
      {"a reminder of no list", {{"target", target()}, {"id", "r-orphan"}}, "identifier"},
      {"no id", {{"target", target()}}, "failed"},
      {"id not a text", {{"target", target()}, {"id", 1}}, "failed"},
      {"no target", {{"id", "r1"}}, "failed"},
  };
  for (const auto& k : cases) EXPECT_EQ(ask(w, "reminder", k.arguments), error(k.code)) << k.name;
}

TEST(Reminders, CompletesOnlyUnderThePresentTitle) {
  EventKitWorld w;
  addLists(w);
  Json composed = reminder("r-cafe");
  // Stored with é as one code point, while the command sends e followed by a combining accent. A
  // byte-by-byte comparison would call the titles different; the test requires them to match.
  composed["title"] = "Caf\u00e9 order";
  Json untitled = reminder("r-untitled");
  untitled.erase("title");
  Json done = reminder("r-done");
  done["completed"] = true;
  Json shared = reminder("r-shared", "list-shared");
  w.eventkit()["reminders"] = {reminder("r1"), composed, untitled, done, shared};
  // Sets the time that shows up twice below: as the completion date, and as 1741608000, the same
  // instant in Unix seconds, in the save record.
  w.world["clock"] = "2025-03-10T12:00:00Z";

  // The title in decomposed form is the same text.
  EXPECT_EQ(ask(w, "complete-reminder", {{"target", target()}, {"id", "r-cafe"}, {"title", "Cafe\u0301 order"}}),
            ok("r-cafe"));
  Json after = w.worldAfter()["eventkit"]["reminders"];
  // Starts from the stored reminder and changes two fields, so anything else the command altered
  // would fail, including rewriting the title in the decomposed form it was given.
  Json expected = composed;
  expected["completed"] = true;
  expected["completionDate"] = "2025-03-10T12:00:00Z";
  EXPECT_EQ(after[1], expected);
  // The neighbour in the same list stays open, so the save touched only the reminder that was
  // named.
  EXPECT_EQ(after[0], reminder("r1"));
  EXPECT_EQ(w.recorded("eventkit.saveReminder"), (Json::array({{{"event", "eventkit.saveReminder"},
                                                                {"id", "r-cafe"},
                                                                {"calendar", "list-inbox"},
                                                                {"new", false},
                                                                {"completed", true},
                                                                {"commit", true},
                                                                {"time", 1741608000},
                                                                {"command", "reminders complete-reminder"}}})));

  // Already completed: answered, not saved again.
  EXPECT_EQ(ask(w, "complete-reminder", {{"target", target()}, {"id", "r-done"}, {"title", "Task r-done"}}),
            ok("r-done"));
  EXPECT_EQ(w.recorded("eventkit.saveReminder"), Json::array());
  // In w.world r-cafe is still open, although the first command completed it. Commands start from
  // w.world and leave their result in worldAfter(), so nothing carries over unless a test copies
  // it back.
  EXPECT_EQ(w.worldAfter()["eventkit"]["reminders"], w.world["eventkit"]["reminders"]);

  // The title must match exactly apart from its Unicode form: letter case and a trailing space
  // count. A reminder without a title cannot be completed even with "", although reading it
  // answers "". The id is looked up before the title is required, so an unknown id without a title
  // gives "identifier", while a known one gives "failed".
  struct Case {
    std::string name;
    Json arguments;
    std::string code;
    Json eventkit = Json::object();  // changes to the world's store
  } cases[] = {
      {"letter case differs", {{"target", target()}, {"id", "r1"}, {"title", "task r1"}}, "target"},
      {"white space differs", {{"target", target()}, {"id", "r1"}, {"title", "Task r1 "}}, "target"},
      {"no title on the reminder", {{"target", target()}, {"id", "r-untitled"}, {"title", ""}}, "target"},
      {"a read-only list",
       {{"target", target("list-shared")}, {"id", "r-shared"}, {"title", "Task r-shared"}},
       "target"},
      {"another list", {{"target", target("list-home")}, {"id", "r1"}, {"title", "Task r1"}}, "identifier"},
      {"unknown id before the missing title", {{"target", target()}, {"id", "r-gone"}}, "identifier"},
      {"no title given", {{"target", target()}, {"id", "r1"}}, "failed"},
      {"the store refuses",
       {{"target", target()}, {"id", "r1"}, {"title", "Task r1"}},
       "failed",
       {{"saveError", {{"code", 5}}}}},
      {"the save fails",
       {{"target", target()}, {"id", "r1"}, {"title", "Task r1"}},
       "failed",
       {{"fail", {"saveReminder"}}}},
      {"no access",
       {{"target", target()}, {"id", "r1"}, {"title", "Task r1"}},
       "denied",
       {{"authorization", {{"reminder", "writeOnly"}}}}},
  };
  for (const auto& k : cases) {
    EventKitWorld c;
    // Copies the reminders and the clock set above, so the cases share one starting point but
    // cannot affect each other.
    c.world = w.world;
    // Has to follow the copy, which would overwrite it. The merge works on top-level keys only:
    // the "no access" case replaces the whole "authorization" object, not just its reminder entry.
    c.eventkit().update(k.eventkit);
    expectRefusal(c, "complete-reminder", k.arguments, k.code, k.name);
  }
}

TEST(Reminders, CreatesWithTheDueInstantKept) {
  struct Case {
    std::string name;
    Json arguments;  // beside "target" and "title"
    // A "due" that is not an object is ignored and the reminder is created without one. When a due
    // date is saved, the instant is turned into local time: 08:00 UTC becomes 09:00 in Berlin in
    // March, and 23:30 at -11:00 stays March 9 in Pago Pago.
    Json due;        // the saved components; null: none
    // Can differ from what was sent: fractions of a second are not shown, and the first 02:30 of
    // the repeated hour comes back under "GMT+0200". That fixed offset makes 02:30 mean 00:30 UTC,
    // where "Europe/Berlin" would read it as 01:30 UTC.
    Json record;     // reading it back: "due" and "timeZone"
  } cases[] = {
      {"no due", Json::object(), nullptr, Json::object()},
      {"due not an object", {{"due", "tomorrow"}}, nullptr, Json::object()},
      {"in Berlin",
       {{"due", {{"at", "2025-03-10T08:00:00Z"}, {"timeZone", "Europe/Berlin"}}}},
       savedDue(2025, 3, 10, 9, 0, 0, 0, "Europe/Berlin"),
       {{"due", "2025-03-10T08:00:00Z"}, {"timeZone", "Europe/Berlin"}}},
      {"microseconds survive",
       {{"due", {{"at", "2025-03-10T08:00:00.123456Z"}, {"timeZone", "Europe/Berlin"}}}},
       savedDue(2025, 3, 10, 9, 0, 0, 123456000, "Europe/Berlin"),
       {{"due", "2025-03-10T08:00:00Z"}, {"timeZone", "Europe/Berlin"}}},
      // 02:30 happens twice in Berlin that night; the zone reads it as the later instant.
      {"the first of a repeated hour",
       {{"due", {{"at", "2025-10-26T00:30:00Z"}, {"timeZone", "Europe/Berlin"}}}},
       savedDue(2025, 10, 26, 2, 30, 0, 0, "GMT+0200"),
       {{"due", "2025-10-26T00:30:00Z"}, {"timeZone", "GMT+0200"}}},
      {"the second of a repeated hour",
       {{"due", {{"at", "2025-10-26T01:30:00Z"}, {"timeZone", "Europe/Berlin"}}}},
       savedDue(2025, 10, 26, 2, 30, 0, 0, "Europe/Berlin"),
       {{"due", "2025-10-26T01:30:00Z"}, {"timeZone", "Europe/Berlin"}}},
      {"west of UTC with an offset",
       {{"notes", "bring cable"}, {"due", {{"at", "2025-03-09T23:30:00-11:00"}, {"timeZone", "Pacific/Pago_Pago"}}}},
       savedDue(2025, 3, 9, 23, 30, 0, 0, "Pacific/Pago_Pago"),
       {{"due", "2025-03-10T10:30:00Z"}, {"timeZone", "Pacific/Pago_Pago"}}},
  };
  for (const auto& k : cases) {
    // A new world for each case, so the id starts again at "reminder-1" and the store holds
    // nothing from the case before.
    EventKitWorld w;
    addLists(w);
    Json arguments = {{"target", target()}, {"title", "Call back"}};
    arguments.update(k.arguments);
    EXPECT_EQ(ask(w, "create-reminder", arguments), ok("reminder-1")) << k.name;
    const Json saved = w.worldAfter()["eventkit"]["reminders"];
    // Protects saved[0] below. As an ASSERT it leaves the whole test on failure, so the cases
    // after it do not run.
    ASSERT_EQ(saved.size(), 1u) << k.name;
    // The store writes "completed" as false for a new reminder, so it has to be listed here,
    // unlike in the reminders built by the helper at the top.
    Json expected = {{"id", "reminder-1"}, {"calendar", "list-inbox"}, {"title", "Call back"}, {"completed", false}};
    if (k.arguments.contains("notes")) expected["notes"] = k.arguments["notes"];
    if (!k.due.is_null()) expected["due"] = k.due;
    // A fraction goes through seconds in a double: its nanoseconds are kept to well within a
    // microsecond, not digit for digit.
    Json got = saved[0];
    // If only one side has a due date, nothing is removed here and the full comparison below
    // reports the difference.
    if (got.contains("due") && expected.contains("due")) {
      // The tolerance is 1000 nanoseconds, one microsecond, so 123456000 accepts 123455000 to
      // 123457000. The field is then removed from both sides so that all the others can be
      // compared exactly.
      EXPECT_NEAR(got["due"].value("nanosecond", -1.0), expected["due"].value("nanosecond", -1.0), 1000) << k.name;
      got["due"].erase("nanosecond");
      expected["due"].erase("nanosecond");
    }
    EXPECT_EQ(got, expected) << k.name;
    EXPECT_EQ(w.recorded("eventkit.saveReminder"), (Json::array({{{"event", "eventkit.saveReminder"},
                                                                  {"id", "reminder-1"},
                                                                  {"calendar", "list-inbox"},
                                                                  {"new", true},
                                                                  {"completed", false},
                                                                  {"commit", true},
                                                                  {"time", 1767225600},
                                                                  {"command", "reminders create-reminder"}}})))
        << k.name;

    // Makes the result of the create command the starting world of the next one; without this the
    // read below would not find reminder-1.
    w.world = w.worldAfter();
    Json record = {{"id", "reminder-1"}, {"title", "Call back"}};
    record.update(k.record);
    // The record is compared in full, so the case with notes also shows that they are stored but
    // not part of this answer.
    EXPECT_EQ(ask(w, "reminder", {{"target", target()}, {"id", "reminder-1"}}), ok(record)) << k.name;
  }
}

TEST(Reminders, CreateRefusalsStoreNothing) {
  // A due date that is accepted elsewhere, so a case using it must be refused for its list or its
  // save and not for its date.
  const Json at = {{"at", "2025-03-10T08:00:00Z"}, {"timeZone", "Europe/Berlin"}};
  struct Case {
    std::string name;
    Json arguments;
    std::string code;
    Json eventkit = Json::object();
  } cases[] = {
      {"due without a zone",
       {{"target", target()}, {"title", "t"}, {"due", {{"at", "2025-03-10T08:00:00Z"}}}},
       "failed"},
      {"due without at", {{"target", target()}, {"title", "t"}, {"due", {{"timeZone", "Europe/Berlin"}}}}, "failed"},
      {"an unknown zone before a bad at",
       {{"target", target()}, {"title", "t"}, {"due", {{"timeZone", "Mars/X"}, {"at", "x"}}}},
       "date"},
      {"at without a zone designator",
       {{"target", target()}, {"title", "t"}, {"due", {{"timeZone", "UTC"}, {"at", "2025-03-10T08:00:00"}}}},
       "date"},
      {"at a day",
       {{"target", target()}, {"title", "t"}, {"due", {{"timeZone", "UTC"}, {"at", "2025-03-10"}}}},
       "date"},
      {"no title, with a bad due", {{"target", target()}, {"due", {{"timeZone", "Mars/X"}, {"at", "x"}}}}, "failed"},
      {"title not a text", {{"target", target()}, {"title", 3}}, "failed"},
      {"a read-only list", {{"target", target("list-shared")}, {"title", "t"}, {"due", at}}, "target"},
      {"an event calendar", {{"target", target("cal-work")}, {"title", "t"}}, "target"},
      {"the store refuses",
       {{"target", target()}, {"title", "t"}, {"due", at}},
       "failed",
       {{"saveError", {{"code", 1}}}}},
      {"the list refuses", {{"target", target()}, {"title", "t"}}, "failed", {{"fail", {"saveReminder"}}}},
  };
  for (const auto& k : cases) {
    EventKitWorld w;
    addLists(w);
    // Gives the unchanged-store check something to lose: with an empty store, a refusal that
    // cleared the reminders would go unnoticed.
    w.eventkit()["reminders"].push_back(reminder("r1"));
    w.eventkit().update(k.eventkit);
    expectRefusal(w, "create-reminder", k.arguments, k.code, k.name);
  }
}

}  // namespace
}  // namespace pimtest
