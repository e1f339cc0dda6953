// "calendar create-event" through the built helper: what is saved, and that every refusal leaves
// the world's events as they were.
#include "tests/pim/eventkit_world.h"

#include <gtest/gtest.h>

#include <string>

namespace pimtest {
namespace {

// Sends drafts to "calendar create-event" and checks the answer against the events the world holds
// afterwards. The small builders here nest into one another: timing() goes into a draft,
// withRecurrence() adds a rule to a copy of timedDraft, and create() wraps the draft with its
// target calendar. None of them checks its input, so the refusal tests use them to build malformed
// arguments too. Event ids are counted per world, which is why a test with a fresh world expects
// "event-1", and a test that needs a second event has to copy worldAfter() back first.
Json timing(bool allDay, const std::string& zone, const std::string& start, const std::string& end) {
  return {{"allDay", allDay}, {"timeZone", zone}, {"start", start}, {"end", end}};
}

// The default calendar is a writable one, so a case that does not name a calendar is judged by its
// draft.
Json create(const Json& draft, const std::string& calendar = "cal-work") {
  return {{"target", EventKitWorld::target(calendar)}, {"draft", draft}};
}

// The valid draft the other cases start from: tests copy it and spoil one field, so a refusal can
// be traced to that field.
const Json timedDraft = {{"title", "Review"},
                         {"timing", timing(false, "Europe/Berlin", "2025-03-10T09:00:00Z", "2025-03-10T10:00:00Z")}};

// Takes any JSON value, not just an object, because one case passes the text "weekly" as the rule.
Json withRecurrence(const Json& recurrence) {
  Json d = timedDraft;
  d["recurrence"] = recurrence;
  return d;
}

// Reads the state after the last command; `w.world` still holds what the test put in.
Json saved(const EventKitWorld& w) { return w.worldAfter()["eventkit"]["events"]; }

// All-day dates become midnights in the draft's zone: 2025-03-10 in Dubai, four hours ahead of
// UTC, is stored as 20:00Z on the 9th. A timed start keeps its fraction, so 14:00:00.500-04:00 is
// stored as 18:00:00.5 UTC, in seconds. The Santiago day runs from 04:00Z to 03:00Z, 23 hours. A
// location or notes of the wrong type is stored as empty text, and a recurrence that is not an
// object is dropped; neither refuses the draft.
TEST(CalendarCreate, SavesWhatTheDraftSays) {
  struct Case {
    std::string name;
    Json draft;
    Json stored;  // the saved event's keys checked
  } cases[] = {
      {"all-day in Dubai",
       {{"title", "Conference"},
        {"location", "Expo"},
        {"notes", "Badge at desk 3"},
        {"timing", timing(true, "Asia/Dubai", "2025-03-10", "2025-03-11")}},
       {{"start", "2025-03-09T20:00:00Z"},
        {"end", "2025-03-10T20:00:00Z"},
        {"timeZone", "Asia/Dubai"},
        {"allDay", true},
        {"location", "Expo"},
        {"notes", "Badge at desk 3"}}},
      {"timed with fractions",
       {{"title", "Call"},
        {"timing", timing(false, "America/New_York", "2025-03-10T14:00:00.500-04:00", "2025-03-10T19:00:00Z")}},
       {{"start", 1741629600.5}, {"end", "2025-03-10T19:00:00Z"}, {"timeZone", "America/New_York"}, {"allDay", false}}},
      // Daylight saving begins at midnight: the day starts at 01:00, the first instant it has.
      {"all-day on a day without midnight",
       {{"title", "Fiestas"}, {"timing", timing(true, "America/Santiago", "2025-09-07", "2025-09-08")}},
       {{"start", "2025-09-07T04:00:00Z"}, {"end", "2025-09-08T03:00:00Z"}}},
      {"location and notes not texts",
       {{"title", "Lunch"},
        {"location", 12},
        {"notes", {{"a", 1}}},
        {"timing", timing(false, "UTC", "2025-03-10T12:00:00Z", "2025-03-10T13:00:00Z")}},
       {{"location", ""}, {"notes", ""}}},
      {"daily with a count",
       withRecurrence({{"frequency", "daily"}, {"interval", 2}, {"count", 5}}),
       {{"recurrence", {{"frequency", "daily"}, {"interval", 2}, {"count", 5}}}}},
      {"weekly without end",
       withRecurrence({{"frequency", "weekly"}, {"interval", 1.0}}),
       {{"recurrence", {{"frequency", "weekly"}, {"interval", 1}}}}},
      {"recurrence not an object", withRecurrence("weekly"), {{"title", "Review"}}},
  };
  for (const auto& k : cases) {
    // A fresh world for each case keeps the id at "event-1" and the event list at one entry.
    EventKitWorld w;
    const Json answer = w.askCalendar("create-event", create(k.draft));
    EXPECT_EQ(answer, (Json{{"ok", "event-1"}})) << k.name;
    const Json events = saved(w);
    ASSERT_EQ(events.size(), 1u) << k.name;
    EXPECT_EQ(events[0]["id"], "event-1");
    EXPECT_EQ(events[0]["calendar"], "cal-work");
    // Only the keys a case names are compared, so each row can list just what it is about.
    for (const auto& [key, value] : k.stored.items()) EXPECT_EQ(events[0][key], value) << k.name << " " << key;
    // A case that expects no rule must find no "recurrence" key at all, which is how the row with
    // the text "weekly" shows that it was ignored.
    if (!k.stored.contains("recurrence")) {
      EXPECT_FALSE(events[0].contains("recurrence")) << k.name;
    }
    // Compares the full record, so a second save, another span or an uncommitted save would fail
    // here.
    EXPECT_EQ(w.recorded("eventkit.saveEvent"), (Json::array({{{"event", "eventkit.saveEvent"},
                                                               {"id", "event-1"},
                                                               {"calendar", "cal-work"},
                                                               {"span", 0},
                                                               {"commit", true},
                                                               {"time", 1767225600},
                                                               {"command", "calendar create-event"}}})));
  }
}

// Two events are saved by separate runs and read by a third. The weekly series of two makes
// occurrences on September 7 and 14, each two days long, so the second ends on the 16th.
TEST(CalendarCreate, ASavedEventReadsBack) {
  EventKitWorld w;
  Json draft = {{"title", "Fiestas"},
                {"timing", timing(true, "America/Santiago", "2025-09-07", "2025-09-09")},
                {"recurrence", {{"frequency", "weekly"}, {"interval", 1}, {"count", 2}}}};
  EXPECT_EQ(w.askCalendar("create-event", create(draft)), (Json{{"ok", "event-1"}}));
  // Without this copy the next run would start from the world without the first event, and would
  // count its id from 1 again.
  w.world = w.worldAfter();
  EXPECT_EQ(w.askCalendar("create-event", create(timedDraft)), (Json{{"ok", "event-2"}}));
  w.world = w.worldAfter();
  // The saved series has no external id of its own here, and the expected seriesId is the event's
  // id. For an all-day series originalStart is a plain day, like start.
  const Json recurrence = {{"seriesId", "event-1"}, {"exception", false}};
  Json first = recurrence, second = recurrence;
  first["originalStart"] = "2025-09-07";
  second["originalStart"] = "2025-09-14";
  // The event saved second is listed first because its start in March is earlier: the answer
  // follows the starts, not the order of saving.
  EXPECT_EQ(w.askCalendar("events", {{"target", EventKitWorld::target("cal-work")},
                                     {"from", "2025-03-01T00:00:00Z"},
                                     {"to", "2025-10-01T00:00:00Z"}}),
            (Json{{"ok",
                   {{{"id", "event-2"},
                     {"title", "Review"},
                     {"start", "2025-03-10T09:00:00Z"},
                     {"end", "2025-03-10T10:00:00Z"},
                     {"allDay", false},
                     {"timeZone", "Europe/Berlin"}},
                    {{"id", "event-1"},
                     {"title", "Fiestas"},
                     {"start", "2025-09-07"},
                     {"end", "2025-09-09"},
                     {"allDay", true},
                     {"timeZone", "America/Santiago"},
                     {"recurrence", first}},
                    {{"id", "event-1"},
                     {"title", "Fiestas"},
                     {"start", "2025-09-14"},
                     {"end", "2025-09-16"},
                     {"allDay", true},
                     {"timeZone", "America/Santiago"},
                     {"recurrence", second}}}}}));
}

// A field that is missing or of the wrong type mostly answers "failed", and a value that cannot be
// used as a date, zone or rule answers "date". A count is the exception: if present it must be a
// positive whole number, and a text or null answers "date" as well.
TEST(CalendarCreate, RefusalsLeaveTheCalendarUntouched) {
  const Json date = {{"error", "date"}};
  const Json failed = {{"error", "failed"}};
  auto allDay = [](const std::string& start, const std::string& end) {
    return Json{{"title", "Trip"}, {"timing", timing(true, "Europe/Berlin", start, end)}};
  };
  // This draft and the next have two faults each, and the answer tells which is found first: the
  // zone is checked before the title, and the title before the start.
  Json noTitleBadZone = {{"timing", timing(false, "Mars/Olympus", "2025-03-10T09:00:00Z", "2025-03-10T10:00:00Z")}};
  Json noTitleBadStart = {{"timing", timing(false, "UTC", "tomorrow", "2025-03-10T10:00:00Z")}};
  // From here each draft is a copy of the valid one with a single field removed or replaced.
  Json noAllDay = timedDraft;
  noAllDay["timing"].erase("allDay");
  Json allDayText = timedDraft;
  allDayText["timing"]["allDay"] = "true";
  Json zoneNumber = timedDraft;
  zoneNumber["timing"]["timeZone"] = 1;
  Json inverted = timedDraft;
  inverted["timing"]["end"] = "2025-03-10T08:00:00Z";
  // Holds the whole arguments, since some rows leave out the draft itself. Rows with two faults
  // fix the order within a rule: "monthly" without an interval and a text count without an
  // interval both answer "date", while a missing interval alone answers "failed", so frequency and
  // count are judged before the interval is read.
  struct Case {
    std::string name;
    Json arguments;
    Json answer;
  } cases[] = {
      {"monthly", create(withRecurrence({{"frequency", "monthly"}, {"interval", 1}})), date},
      {"monthly without interval", create(withRecurrence({{"frequency", "monthly"}})), date},
      {"Daily", create(withRecurrence({{"frequency", "Daily"}, {"interval", 1}})), date},
      {"no frequency", create(withRecurrence({{"interval", 1}})), failed},
      {"no interval", create(withRecurrence({{"frequency", "daily"}})), failed},
      {"interval a text", create(withRecurrence({{"frequency", "daily"}, {"interval", "1"}})), failed},
      {"interval 0", create(withRecurrence({{"frequency", "daily"}, {"interval", 0}})), date},
      {"interval -2", create(withRecurrence({{"frequency", "weekly"}, {"interval", -2}})), date},
      {"count 0", create(withRecurrence({{"frequency", "daily"}, {"interval", 1}, {"count", 0}})), date},
      {"count a text", create(withRecurrence({{"frequency", "daily"}, {"interval", 1}, {"count", "3"}})), date},
      {"count 2.5", create(withRecurrence({{"frequency", "daily"}, {"interval", 1}, {"count", 2.5}})), date},
      {"count null", create(withRecurrence({{"frequency", "daily"}, {"interval", 1}, {"count", nullptr}})), date},
      {"count a text, no interval", create(withRecurrence({{"frequency", "daily"}, {"count", "3"}})), date},
      // The platform takes what its calendar can add, and refuses the rest at the save.
      {"interval beyond the store", create(withRecurrence({{"frequency", "daily"}, {"interval", 4294967296}})), failed},
      {"unknown zone",
       create(
           {{"title", "x"}, {"timing", timing(false, "Mars/Olympus", "2025-03-10T09:00:00Z", "2025-03-10T10:00:00Z")}}),
       date},
      {"unknown zone before a missing title", create(noTitleBadZone), date},
      {"missing title before a bad start", create(noTitleBadStart), failed},
      {"timed start without zone",
       create({{"title", "x"}, {"timing", timing(false, "UTC", "2025-03-10T09:00:00", "2025-03-10T10:00:00Z")}}), date},
      {"timed start a day", create({{"title", "x"}, {"timing", timing(false, "UTC", "2025-03-10", "2025-03-11")}}),
       date},
      {"all-day short form", create(allDay("2025-3-5", "2025-03-06")), date},
      {"all-day trailing text", create(allDay("2025-03-05", "2025-03-06x")), date},
      {"all-day trailing space", create(allDay("2025-03-05 ", "2025-03-06")), date},
      {"all-day no such day", create(allDay("2025-02-30", "2025-03-01")), date},
      {"all-day with a time", create(allDay("2025-03-05T00:00:00Z", "2025-03-06")), date},
      {"no allDay", create(noAllDay), failed},
      {"allDay a text", create(allDayText), failed},
      {"zone a number", create(zoneNumber), failed},
      {"no timing", create({{"title", "x"}}), failed},
      {"no draft", {{"target", EventKitWorld::target("cal-work")}}, failed},
      {"draft not an object", {{"target", EventKitWorld::target("cal-work")}, {"draft", "Review"}}, failed},
      {"read-only calendar", create(timedDraft, "cal-holidays"), {{"error", "target"}}},
      {"end before start", create(inverted), failed},
  };
  EventKitWorld w;
  w.addEvent(
      {{"id", "kept"}, {"calendar", "cal-work"}, {"start", "2025-03-10T09:00:00Z"}, {"end", "2025-03-10T10:00:00Z"}});
  // No command has run yet, so the world with the added event is written out first for the next
  // line to read back.
  w.write();
  const Json before = w.worldAfter();
  for (const auto& k : cases) {
    EXPECT_EQ(w.askCalendar("create-event", k.arguments), k.answer) << k.name;
    // The whole world is compared, not just its events, so any trace a refused command left would
    // show.
    EXPECT_EQ(w.worldAfter(), before) << k.name << ": the world file is unchanged";
  }
  // A valid draft still succeeds in the same world and gets the first number, so the refusals
  // before it used up no id.
  EXPECT_EQ(w.askCalendar("create-event", create(timedDraft)), (Json{{"ok", "event-1"}}));
}

// The drafts are valid here and the store is made to refuse, once with an error for each save and
// once by failing the call itself. Both must look the same to the caller.
TEST(CalendarCreate, TheStoresRefusalsAnswerFailed) {
  struct Case {
    std::string name;
    Json fault;
  } cases[] = {
      {"every save", {{"saveError", {{"domain", "EKErrorDomain"}, {"code", 16}}}}},
      {"the save call", {{"fail", {"saveEvent"}}}},
  };
  for (const auto& k : cases) {
    EventKitWorld w;
    // Each key of the fault is set beside the world's other EventKit settings and replaces only a
    // key of the same name.
    for (const auto& [key, value] : k.fault.items()) w.eventkit()[key] = value;
    EXPECT_EQ(w.askCalendar("create-event", create(timedDraft)), (Json{{"error", "failed"}})) << k.name;
    EXPECT_EQ(saved(w), Json::array()) << k.name;
    // A refused save leaves no record either, so the record can be read as a list of what was
    // really saved.
    EXPECT_EQ(w.recorded("eventkit.saveEvent"), Json::array());
  }
  EventKitWorld w;
  // The error is now set on a single calendar of the list instead of on the store as a whole, and
  // saving there answers the same "failed".
  w.eventkit()["calendars"][0]["saveError"] = {{"code", 1}};
  EXPECT_EQ(w.askCalendar("create-event", create(timedDraft)), (Json{{"error", "failed"}}));
  EXPECT_EQ(w.askCalendar("create-event", create(timedDraft, "cal-both")).contains("ok"), false)
      << "cal-both is of another account";
}

}  // namespace
}  // namespace pimtest
