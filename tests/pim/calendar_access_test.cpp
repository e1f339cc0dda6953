// The EventKit gate through "calendar" commands: full access only, the prompt only from "access",
// and the approved calendar's checks in their order.
#include "tests/pim/eventkit_world.h"

#include <gtest/gtest.h>

#ifndef PIM_HELPER
#error PIM_HELPER names the built helper
#endif

namespace pimtest {
namespace {

// Runs calendar commands against a world whose EventKit authorization, prompt and faults each test
// sets, then compares the answer, the recorded permission requests and the world left behind. The
// constants here are the four answers the tests share. A command's effects reach the next one when
// a test copies worldAfter() back into `world`, so where that is done the order of the cases
// matters.
const Json ok = {{"ok", true}};
const Json denied = {{"error", "denied"}};
const Json target = {{"error", "target"}};
const Json failed = {{"error", "failed"}};

Json eventsIn(const Json& reference) {
  return {{"target", reference}, {"from", "2025-03-10T00:00:00Z"}, {"to", "2025-03-11T00:00:00Z"}};
}

// Only "fullAccess" and 3 are let through. "writeOnly" and 4 are refused although they grant
// something, and so are the text "authorized" and the number 7.
TEST(CalendarAccess, SettledStatusesAnswerWithoutPrompting) {
  // Unknown statuses count as denied: worlds that say so on purpose.
  e2e::UncheckedWorlds unchecked;
  struct Case {
    Json status;
    Json answer;
  } cases[] = {
      {"fullAccess", ok},    {3, ok},     {"denied", denied},     {"restricted", denied},
      {"writeOnly", denied}, {4, denied}, {"authorized", denied}, {7, denied},
  };
  for (const auto& k : cases) {
    EventKitWorld w;
    w.eventkit()["authorization"] = {{"event", k.status}};
    // The prompt would say yes, so a helper that asked by mistake would turn a refused case into
    // "ok" and change the kept status, and both checks below would notice.
    w.eventkit()["prompt"] = {{"event", {{"answer", true}}}};
    EXPECT_EQ(w.askCalendar("access", Json::object()), k.answer) << k.status;
    const Json after = w.worldAfter();
    EXPECT_EQ(after["eventkit"]["authorization"]["event"], k.status) << "nothing asked, nothing kept";
  }
}

// Which request is made depends on the system version: 14.5.0 and 26.1.0 expect
// requestFullAccessToEvents, 13.6.0 and 12.0.0 expect requestAccess. Each call is tried with one
// answer of yes and one of no, and a yes is kept as "fullAccess" whichever call asked.
TEST(CalendarAccess, PromptAnsweredOnTheVirtualClockAndKept) {
  struct Case {
    std::string os;
    Json answer;
    std::string call;
    Json reply;
    std::string kept;
  } cases[] = {
      {"14.5.0", true, "eventkit.requestFullAccessToEvents", ok, "fullAccess"},
      {"26.1.0", false, "eventkit.requestFullAccessToEvents", denied, "denied"},
      {"13.6.0", true, "eventkit.requestAccess", ok, "fullAccess"},
      {"12.0.0", false, "eventkit.requestAccess", denied, "denied"},
  };
  for (const auto& k : cases) {
    EventKitWorld w;
    w.world["osVersion"] = k.os;
    // The reminder status is set as well, to show that the answer about events leaves it alone.
    w.eventkit()["authorization"] = {{"event", "notDetermined"}, {"reminder", "fullAccess"}};
    // The user takes 85 seconds: crossed on the virtual clock at once.
    w.eventkit()["prompt"] = {{"event", {{"answer", k.answer}, {"after", 85}}}};
    EXPECT_EQ(w.askCalendar("access", Json::object()), k.reply) << k.os;
    // The whole record is compared, so a second request would fail the case. The array stands in
    // its own parentheses because the preprocessor would otherwise split the macro's arguments at
    // the commas inside the braces.
    EXPECT_EQ(
        w.recorded("eventkit.request"),
        (Json::array({{{"event", k.call}, {"type", "event"}, {"time", 1767225600}, {"command", "calendar access"}}})))
        << k.os;
    EXPECT_EQ(w.worldAfter()["eventkit"]["authorization"]["event"], k.kept);
    EXPECT_EQ(w.worldAfter()["eventkit"]["authorization"]["reminder"], "fullAccess");
    // The next process sees the kept answer and asks nothing.
    w.world = w.worldAfter();
    // A kept refusal must refuse this command too, so the two sides are compared as booleans: "ok"
    // is there exactly when full access was kept.
    EXPECT_EQ(w.askCalendar("calendars", Json::object()).contains("ok"), k.kept == "fullAccess");
  }
}

TEST(CalendarAccess, TheCommandWaitsForThePromptWithoutATimeLimit) {
  // The user answers a year after the prompt is shown: on the virtual clock every time-out the
  // helper had of its own would be crossed first and end the wait with a refusal. The command still
  // waits, asks once, and answers with what the user said.
  constexpr double aYear = 365.0 * 24 * 60 * 60;
  // Both answers are tried because a wait that was cut short would look like a refusal; only the
  // yes case can tell the two apart.
  for (const bool answer : {true, false}) {
    EventKitWorld w;
    w.eventkit()["authorization"] = {{"event", "notDetermined"}};
    w.eventkit()["prompt"] = {{"event", {{"answer", answer}, {"after", aYear}}}};
    EXPECT_EQ(w.askCalendar("access", Json::object()), answer ? ok : denied);
    const Json requests = w.recorded("eventkit.request");
    // ASSERT leaves the test here, so the index below is not applied to an empty array.
    ASSERT_EQ(requests.size(), 1u);
    // The recorded time is that of the asking, not of the answer: it is the same as in the test
    // above, where the user took 85 seconds.
    EXPECT_EQ(requests[0]["time"], 1767225600);
    EXPECT_EQ(w.worldAfter()["eventkit"]["authorization"]["event"], answer ? "fullAccess" : "denied");
  }
}

// The commands' arguments are valid, so it is the status alone that refuses them. "writeOnly" is
// included because create-event only writes and might be thought to pass with it.
TEST(CalendarAccess, NoOtherCommandPrompts) {
  const Json create = {{"target", EventKitWorld::target("cal-work")},
                       {"draft",
                        {{"title", "x"},
                         {"timing",
                          {{"allDay", false},
                           {"timeZone", "UTC"},
                           {"start", "2025-03-10T09:00:00Z"},
                           {"end", "2025-03-10T10:00:00Z"}}}}}};
  for (const Json& status : {Json("notDetermined"), Json("writeOnly")}) {
    EventKitWorld w;
    w.eventkit()["authorization"] = {{"event", status}};
    // A prompt shown by mistake would be granted and the commands below would no longer answer
    // "denied".
    w.eventkit()["prompt"] = {{"event", {{"answer", true}}}};
    EXPECT_EQ(w.askCalendar("calendars", Json::object()), denied);
    EXPECT_EQ(w.askCalendar("events", eventsIn(EventKitWorld::target("cal-work"))), denied);
    EXPECT_EQ(w.askCalendar("create-event", create), denied);
    // The "target" object is read first: without it the command fails before the gate.
    EXPECT_EQ(w.askCalendar("events", Json::object()), failed);
    EXPECT_EQ(w.recorded("eventkit.request"), Json::array());
    EXPECT_EQ(w.worldAfter()["eventkit"]["authorization"]["event"], status);
  }
}

// Rows with two faults show the order of the checks. An unknown calendar without an account
// answers "target", while a known one without an account answers "failed", so the calendar is
// looked up before accountId is read. The account is then compared exactly, letter case included,
// and only writing asks whether the calendar can be changed: "cal-holidays" reads but does not
// take an event.
TEST(CalendarAccess, TheApprovedCalendarsChecksInOrder) {
  EventKitWorld w;
  struct Case {
    std::string name;
    Json reference;
    Json reading;
    Json writing;
  } cases[] = {
      {"approved", EventKitWorld::target("cal-work"), {{"ok", Json::array()}}, {{"ok", "event-1"}}},
      {"read-only", EventKitWorld::target("cal-holidays"), {{"ok", Json::array()}}, target},
      {"unknown, no account", {{"calendarId", "cal-nope"}}, target, target},
      {"known, no account", {{"calendarId", "cal-work"}}, failed, failed},
      {"account not text", {{"calendarId", "cal-work"}, {"accountId", 7}}, failed, failed},
      {"identifier not text", {{"calendarId", 7}, {"accountId", "src-icloud"}}, failed, failed},
      {"other account", {{"calendarId", "cal-work"}, {"accountId", "src-work"}}, target, target},
      {"account in other case", {{"calendarId", "cal-work"}, {"accountId", "SRC-ICLOUD"}}, target, target},
      {"a reminder list", EventKitWorld::target("list-inbox"), target, target},
      {"of no account", {{"calendarId", "cal-orphan"}, {"accountId", ""}}, target, target},
      {"events and reminders",
       {{"calendarId", "cal-both"}, {"accountId", "src-work"}},
       {{"ok", Json::array()}},
       {{"ok", "event-2"}}},
      {"listId instead", {{"listId", "cal-work"}, {"accountId", "src-icloud"}}, failed, failed},
  };
  for (const auto& k : cases) {
    // Reading comes before writing in each row, so the approved calendar is still empty when it is
    // read.
    EXPECT_EQ(w.askCalendar("events", eventsIn(k.reference)), k.reading) << k.name;
    // The draft is valid and the same for each row, which leaves the reference as the only reason
    // for a refusal.
    const Json draft = {{"title", "Review"},
                        {"timing",
                         {{"allDay", false},
                          {"timeZone", "Europe/Berlin"},
                          {"start", "2025-03-10T09:00:00Z"},
                          {"end", "2025-03-10T10:00:00Z"}}}};
    EXPECT_EQ(w.askCalendar("create-event", {{"target", k.reference}, {"draft", draft}}), k.writing) << k.name;
    // Keeps what the row saved. That is why the second successful write answers "event-2", and why
    // the read of "cal-holidays" also shows that event-1, which lies in the same range, is not
    // reported for another calendar.
    w.world = w.worldAfter();
  }
  // The faults of the lookup itself.
  w.eventkit()["fail"] = {"calendarWithIdentifier"};
  // A lookup that fails is answered like a calendar that does not exist, even though "cal-work" is
  // there and was approved in the first row.
  EXPECT_EQ(w.askCalendar("events", eventsIn(EventKitWorld::target("cal-work"))), target);
}

// The calendar of no account and the reminder list used in the test above must not appear.
// "cal-both", which takes events as well as reminders, must, and a read-only calendar is listed
// with "writable" false.
TEST(CalendarAccess, CalendarsListsEveryEventCalendarOfAnAccount) {
  EventKitWorld w;
  EXPECT_EQ(w.askCalendar("calendars", Json::object()), (Json{{"ok",
                                                               {{{"source", "device"},
                                                                 {"accountId", "src-icloud"},
                                                                 {"calendarId", "cal-work"},
                                                                 {"accountName", "iCloud"},
                                                                 {"name", "Work"},
                                                                 {"writable", true}},
                                                                {{"source", "device"},
                                                                 {"accountId", "src-icloud"},
                                                                 {"calendarId", "cal-holidays"},
                                                                 {"accountName", "iCloud"},
                                                                 {"name", "Holidays"},
                                                                 {"writable", false}},
                                                                {{"source", "device"},
                                                                 {"accountId", "src-work"},
                                                                 {"calendarId", "cal-both"},
                                                                 {"accountName", "Exchange"},
                                                                 {"name", "Shared"},
                                                                 {"writable", true}}}}}));
  w.eventkit()["fail"] = {"calendarsForEntityType"};
  // A failing fetch answers an empty list, not an error.
  EXPECT_EQ(w.askCalendar("calendars", Json::object()), (Json{{"ok", Json::array()}}));
}

}  // namespace
}  // namespace pimtest
