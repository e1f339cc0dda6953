// "calendar events" through the built helper: what is fetched, dropped, sorted and cut, and how
// each event's dates are written, over daylight-saving weeks in several zones.
#include "tests/pim/eventkit_world.h"

#include <gtest/gtest.h>

#include <string>

namespace pimtest {
namespace {

// Fills a world with events, asks "calendar events" for a range and compares the records that come
// back. The helpers build the arguments and the events, and ids() reduces an answer to its order
// when only selection and sorting matter. Start texts without an offset are wall times in the
// event's zone, or in the world's current zone if it has none, while the answer gives timed events
// in UTC and all-day events as days with an exclusive end. Expected lists are in order of start,
// so the order in which events are added is part of several tests.
Json range(const std::string& from, const std::string& to, const std::string& calendar = "cal-work") {
  return {{"target", EventKitWorld::target(calendar)}, {"from", from}, {"to", to}};
}

// at() throws on an answer without "ok", so an error answer fails the test instead of passing for
// an empty list.
Json ids(const Json& answer) {
  Json out = Json::array();
  for (const Json& r : answer.at("ok")) out.push_back(r.at("id"));
  return out;
}

// Counts hours from midnight UTC on 2025-03-10 and carries them into the day: hour 149 is 6 days
// and 5 hours, 2025-03-16T05:00:00Z. It does not carry into the next month, so the hour has to
// stay below 528.
std::string hourly(int hour) {
  char text[32];
  std::snprintf(text, sizeof text, "2025-03-%02dT%02d:00:00Z", 10 + hour / 24, hour % 24);
  return text;
}

// An all-day event of "cal-work" from the day `start` to `end`, untitled.
Json allDay(const std::string& id, const std::string& start, const std::string& end) {
  // No timeZone is set, so the event floats until the caller adds one. `end` may be a day or the
  // last second of one; the tests use both.
  return {{"id", id}, {"calendar", "cal-work"}, {"allDay", true}, {"start", start}, {"end", end}};
}

// Of 150 events 10 are cancelled, and the first 101 of the other 140 are ev-10 to ev-110. Were the
// list cut before the cancelled ones were dropped, it would end at ev-100 with 91 entries.
// Tentative events count like confirmed ones.
TEST(CalendarEvents, TheEarliest101AfterCancelledOnesAreDropped) {
  EventKitWorld w;
  // 150 events an hour apart, stored latest first; the 10 earliest are cancelled.
  for (int i = 149; i >= 0; --i)
    w.addEvent({{"id", "ev-" + std::to_string(i)},
                {"calendar", "cal-work"},
                {"title", "x"},
                {"start", hourly(i)},
                {"end", hourly(i + 1)},
                {"status", i < 10 ? "canceled" : (i % 2 ? "tentative" : "confirmed")}});
  // Events of another calendar are not fetched.
  w.addEvent({{"id", "other"}, {"calendar", "cal-holidays"}, {"start", hourly(0)}, {"end", hourly(1)}});
  const Json answer = w.askCalendar("events", range("2025-03-01T00:00:00Z", "2025-04-01T00:00:00Z"));
  Json expected = Json::array();
  // 111 is the first index left out: 10 dropped plus 101 kept.
  for (int i = 10; i < 111; ++i) expected.push_back("ev-" + std::to_string(i));
  EXPECT_EQ(ids(answer), expected);
}

// Only the start may decide the order. The ends differ among the equal starts, so a sort that also
// looked at them would be caught.
TEST(CalendarEvents, EqualStartsKeepTheStoresOrder) {
  EventKitWorld w;
  // More than 16 equal starts: an unstable sort would reorder them.
  Json expected = Json::array();
  // The latest event is added first and the earliest last, so the answer has to be sorted and
  // cannot simply repeat the stored order.
  w.addEvent({{"id", "late"}, {"calendar", "cal-work"}, {"start", hourly(5)}, {"end", hourly(6)}});
  for (int i = 0; i < 40; ++i) {
    // 17 and 40 have no common factor, so this gives 40 different ids in a mixed order (0, 17, 34,
    // 11 and so on), and a sort by id would show.
    const std::string id = "tie-" + std::to_string((i * 17) % 40);
    w.addEvent({{"id", id}, {"calendar", "cal-work"}, {"start", hourly(2)}, {"end", hourly(3 + i % 3)}});
    expected.push_back(id);
  }
  w.addEvent({{"id", "early"}, {"calendar", "cal-work"}, {"start", hourly(1)}, {"end", hourly(2)}});
  expected.insert(expected.begin(), "early");
  expected.push_back("late");
  EXPECT_EQ(ids(w.askCalendar("events", range("2025-03-10T00:00:00Z", "2025-03-11T00:00:00Z"))), expected);
}

// The world's zone differs from the events' own zones, to show which one each date is written in.
// The Berlin event at 09:00 wall time comes back as 08:00Z together with its zone's name.
TEST(CalendarEvents, RecordsOfTimedAndAllDayEvents) {
  EventKitWorld w;
  w.world["timeZone"] = "America/New_York";
  w.addEvent({{"id", "berlin"},
              {"calendar", "cal-work"},
              {"title", "Review"},
              {"timeZone", "Europe/Berlin"},
              {"start", "2025-03-10T09:00:00"},
              {"end", "2025-03-10T10:30:00"}});
  // Fractions of a second are cut off, not rounded: the end at .999 is still written as 10:10:00Z.
  w.addEvent(
      {{"id", "fraction"}, {"calendar", "cal-work"}, {"start", "2025-03-10T09:00:00.750Z"}, {"end", 1741601400.999}});
  // This event and the two floating ones after it end at the day's last second, at the next
  // midnight and at their own start. All three must read as one day, with the 12th as the end.
  Json day = allDay("day", "2025-03-11", "2025-03-11T23:59:59");
  day["title"] = "Offsite";
  w.addEvent(day);
  w.addEvent(allDay("day-midnight-end", "2025-03-11", "2025-03-12"));
  w.addEvent(allDay("day-no-length", "2025-03-11", "2025-03-11"));
  // Midnight of the 11th in Tokyo is 15:00Z on the 10th, which is still the 10th in New York. The
  // expected start of 2025-03-11 shows that the event's own zone is used, and the earlier instant
  // puts it ahead of the floating days.
  Json tokyo = allDay("tokyo-days", "2025-03-11", "2025-03-13");
  tokyo["timeZone"] = "Asia/Tokyo";
  w.addEvent(tokyo);
  const Json answer = w.askCalendar("events", range("2025-03-09T00:00:00Z", "2025-03-14T00:00:00Z"));
  const Json expected = Json::array({
      {{"id", "berlin"},
       {"title", "Review"},
       {"start", "2025-03-10T08:00:00Z"},
       {"end", "2025-03-10T09:30:00Z"},
       {"allDay", false},
       {"timeZone", "Europe/Berlin"}},
      {{"id", "fraction"},
       {"title", ""},
       {"start", "2025-03-10T09:00:00Z"},
       {"end", "2025-03-10T10:10:00Z"},
       {"allDay", false}},
      {{"id", "tokyo-days"},
       {"title", ""},
       {"start", "2025-03-11"},
       {"end", "2025-03-13"},
       {"allDay", true},
       {"timeZone", "Asia/Tokyo"}},
      {{"id", "day"}, {"title", "Offsite"}, {"start", "2025-03-11"}, {"end", "2025-03-12"}, {"allDay", true}},
      {{"id", "day-midnight-end"}, {"title", ""}, {"start", "2025-03-11"}, {"end", "2025-03-12"}, {"allDay", true}},
      {{"id", "day-no-length"}, {"title", ""}, {"start", "2025-03-11"}, {"end", "2025-03-12"}, {"allDay", true}},
  });
  EXPECT_EQ(answer, (Json{{"ok", expected}}));
}

// The same 09:00 wall time gives 08:00Z with Berlin as the current zone and 00:00Z with Tokyo,
// while the all-day event stays on March 10 in each of them.
TEST(CalendarEvents, FloatingEventsAreReadInTheCurrentZone) {
  struct Case {
    std::string zone;
    std::string start;
    std::string day;
  } cases[] = {
      {"Europe/Berlin", "2025-03-10T08:00:00Z", "2025-03-10"},
      {"Asia/Tokyo", "2025-03-10T00:00:00Z", "2025-03-10"},
      {"Mars/Olympus", "2025-03-10T09:00:00Z", "2025-03-10"},  // an unknown zone: GMT
  };
  for (const auto& k : cases) {
    EventKitWorld w;
    w.world["timeZone"] = k.zone;
    w.addEvent(
        {{"id", "wall"}, {"calendar", "cal-work"}, {"start", "2025-03-10T09:00:00"}, {"end", "2025-03-10T09:30:00"}});
    w.addEvent(allDay("day", "2025-03-10", "2025-03-10T23:59:59"));
    const Json answer = w.askCalendar("events", range("2025-03-09T00:00:00Z", "2025-03-12T00:00:00Z"));
    // Stops the test on an error answer, before the loop below looks up "ok".
    ASSERT_TRUE(answer.contains("ok")) << answer;
    for (const Json& r : answer["ok"]) {
      // A floating event must not be given the current zone's name, or a reader would take it as
      // fixed to that zone.
      EXPECT_FALSE(r.contains("timeZone"));
      if (r["id"] == "wall") {
        EXPECT_EQ(r["start"], k.start) << k.zone;
      } else {
        EXPECT_EQ(r["start"], k.day) << k.zone;
      }
    }
  }
}

// In Berlin 09:00 is 08:00Z on March 29 and 07:00Z from March 30. In Sydney, where the clocks go
// back, it moves from 22:00Z to 23:00Z, both on the day before in UTC.
TEST(CalendarEvents, DaylightSavingWeeksInSeveralZones) {
  // A floating all-day daily series and a daily 09:00 series in the zone, across each zone's change:
  // every all-day occurrence is one whole day (23, 24 or 25 hours, or one whose midnight does not
  // exist), and 09:00 stays 09:00 on the wall.
  struct Case {
    std::string zone;
    std::string days[4];
    std::string nine[3];
  } cases[] = {
      {"Europe/Berlin",
       {"2025-03-29", "2025-03-30", "2025-03-31", "2025-04-01"},
       {"2025-03-29T08:00:00Z", "2025-03-30T07:00:00Z", "2025-03-31T07:00:00Z"}},
      {"America/New_York",
       {"2025-11-01", "2025-11-02", "2025-11-03", "2025-11-04"},
       {"2025-11-01T13:00:00Z", "2025-11-02T14:00:00Z", "2025-11-03T14:00:00Z"}},
      {"America/Santiago",
       {"2025-09-06", "2025-09-07", "2025-09-08", "2025-09-09"},
       {"2025-09-06T13:00:00Z", "2025-09-07T12:00:00Z", "2025-09-08T12:00:00Z"}},
      {"Australia/Sydney",
       {"2025-04-05", "2025-04-06", "2025-04-07", "2025-04-08"},
       {"2025-04-04T22:00:00Z", "2025-04-05T23:00:00Z", "2025-04-06T23:00:00Z"}},
      {"America/Havana",
       {"2025-03-08", "2025-03-09", "2025-03-10", "2025-03-11"},
       {"2025-03-08T14:00:00Z", "2025-03-09T13:00:00Z", "2025-03-10T13:00:00Z"}},
  };
  for (const auto& k : cases) {
    EventKitWorld w;
    w.world["timeZone"] = k.zone;
    const Json daily = {{"frequency", "daily"}, {"interval", 1}, {"count", 3}};
    // Ends at the last second of its first day. Repeating that length in seconds would miss the
    // day's end on a day of 23 or 25 hours, yet each occurrence must still be written as one whole
    // day.
    w.addEvent({{"id", "days"},
                {"calendar", "cal-work"},
                {"title", "Trip"},
                {"allDay", true},
                {"start", k.days[0]},
                {"end", k.days[0] + "T23:59:59"},
                {"recurrence", daily}});
    // Fixed to the zone by name and given an external id, in contrast to the floating series
    // above.
    w.addEvent({{"id", "nine"},
                {"calendar", "cal-work"},
                {"title", "Standup"},
                {"timeZone", k.zone},
                {"start", k.days[0] + "T09:00:00"},
                {"end", k.days[0] + "T09:15:00"},
                {"recurrence", daily},
                {"externalId", "ext-nine"}});
    Json expected = Json::array();
    for (int i = 0; i < 3; ++i) {
      // On each day the all-day occurrence comes first, since its start is earlier than 09:00.
      // With no external id its seriesId is its own id.
      expected.push_back({{"id", "days"},
                          {"title", "Trip"},
                          {"start", k.days[i]},
                          {"end", k.days[i + 1]},
                          {"allDay", true},
                          {"recurrence", {{"seriesId", "days"}, {"exception", false}, {"originalStart", k.days[i]}}}});
      // The first 14 characters reach through the hour and its colon, so "2025-03-29T08:00:00Z"
      // becomes "2025-03-29T08:15:00Z". The seriesId is the external id here, not the event's id.
      expected.push_back(
          {{"id", "nine"},
           {"title", "Standup"},
           {"start", k.nine[i]},
           {"end", k.nine[i].substr(0, 14) + "15:00Z"},
           {"allDay", false},
           {"timeZone", k.zone},
           {"recurrence", {{"seriesId", "ext-nine"}, {"exception", false}, {"originalStart", k.nine[i]}}}});
    }
    // The range spans almost the whole year, so it is the count of 3 that ends both series.
    EXPECT_EQ(w.askCalendar("events", range("2025-01-01T00:00:00Z", "2025-12-31T00:00:00Z")), (Json{{"ok", expected}}))
        << k.zone;
  }
}

// The series falls on March 3, 10, 17, 24 and 31. The 3rd is before the range, the 10th was moved,
// the 17th is deleted and the 24th is cancelled, so only the moved occurrence and the 31st remain.
TEST(CalendarEvents, DetachedAndDeletedOccurrences) {
  EventKitWorld w;
  w.addEvent({{"id", "weekly"},
              {"externalId", "ext-weekly"},
              {"calendar", "cal-work"},
              {"title", "1:1"},
              {"timeZone", "Europe/Berlin"},
              {"start", "2025-03-03T10:00:00"},
              {"end", "2025-03-03T10:30:00"},
              {"recurrence", {{"frequency", "weekly"}, {"interval", 1}}},
              {"exceptions",
               {{{"originalStart", "2025-03-10T10:00:00"},
                 {"start", "2025-03-11T15:00:00"},
                 {"end", "2025-03-11T15:30:00"},
                 {"title", "1:1 (moved)"}},
                {{"originalStart", "2025-03-24T10:00:00"},
                 {"start", "2025-03-24T10:00:00"},
                 {"end", "2025-03-24T10:30:00"},
                 {"status", "canceled"}}}},
              {"deleted", {"2025-03-17T10:00:00"}}});
  // Builds the expected record. For a moved occurrence `original` is the start the series would
  // have given it, and `exception` is true.
  const auto occurrence = [](const std::string& start, const std::string& end, const std::string& title, bool exception,
                             const std::string& original) {
    return Json{{"id", "weekly"},
                {"title", title},
                {"start", start},
                {"end", end},
                {"allDay", false},
                {"timeZone", "Europe/Berlin"},
                {"recurrence", {{"seriesId", "ext-weekly"}, {"exception", exception}, {"originalStart", original}}}};
  };
  // The moved occurrence is reported at its new time, 14:00Z on the 11th, with the old 09:00Z on
  // the 10th as originalStart. On the 31st Berlin is already on summer time, so 10:00 there is
  // 08:00Z and no longer 09:00Z.
  EXPECT_EQ(
      w.askCalendar("events", range("2025-03-05T00:00:00Z", "2025-04-01T00:00:00Z")),
      (Json{{"ok",
             {occurrence("2025-03-11T14:00:00Z", "2025-03-11T14:30:00Z", "1:1 (moved)", true, "2025-03-10T09:00:00Z"),
              occurrence("2025-03-31T08:00:00Z", "2025-03-31T08:30:00Z", "1:1", false, "2025-03-31T08:00:00Z")}}}));
}

// The event lasts from 09:00Z to 10:00Z. A range that begins at 10:00Z only touches its end and
// does not include it, and a reversed range answers an empty list instead of an error. The offsets
// row is the same half hour in other words: 13:00+04:00 is 09:00Z and 05:30-04:00 is 09:30Z.
TEST(CalendarEvents, TheRangesTexts) {
  EventKitWorld w;
  w.addEvent(
      {{"id", "a"}, {"calendar", "cal-work"}, {"start", "2025-03-10T09:00:00Z"}, {"end", "2025-03-10T10:00:00Z"}});
  const Json one = {{"ok",
                     {{{"id", "a"},
                       {"title", ""},
                       {"start", "2025-03-10T09:00:00Z"},
                       {"end", "2025-03-10T10:00:00Z"},
                       {"allDay", false}}}}};
  const Json none = {{"ok", Json::array()}};
  const Json target = EventKitWorld::target("cal-work");
  // Holds the whole arguments because some rows leave out a key. An unreadable "from" without any
  // "to" answers "date", not "failed", so "from" is parsed before "to" is read.
  struct Case {
    std::string name;
    Json arguments;
    Json answer;
  } cases[] = {
      {"whole seconds", range("2025-03-10T09:00:00Z", "2025-03-10T09:30:00Z"), one},
      {"fractions", range("2025-03-10T09:00:00.250Z", "2025-03-10T09:30:00.5Z"), one},
      {"offsets", range("2025-03-10T13:00:00+04:00", "2025-03-10T05:30:00-04:00"), one},
      {"ends where it starts", range("2025-03-10T10:00:00Z", "2025-03-11T00:00:00Z"), none},
      {"from after to", range("2025-03-10T10:00:00Z", "2025-03-10T08:00:00Z"), none},
      {"no zone", range("2025-03-10T09:00:00", "2025-03-10T10:00:00Z"), {{"error", "date"}}},
      {"a day", range("2025-03-10", "2025-03-11"), {{"error", "date"}}},
      {"to unreadable", range("2025-03-10T09:00:00Z", "soon"), {{"error", "date"}}},
      {"from unreadable, no to", {{"target", target}, {"from", "soon"}}, {{"error", "date"}}},
      {"no from", {{"target", target}, {"to", "2025-03-10T10:00:00Z"}}, {{"error", "failed"}}},
      {"from a number",
       {{"target", target}, {"from", 1741597200}, {"to", "2025-03-10T10:00:00Z"}},
       {{"error", "failed"}}},
      {"no target", {{"from", "2025-03-10T09:00:00Z"}, {"to", "2025-03-10T10:00:00Z"}}, {{"error", "failed"}}},
  };
  // One world serves all rows, since reading events does not change it.
  for (const auto& k : cases) EXPECT_EQ(w.askCalendar("events", k.arguments), k.answer) << k.name;
  w.eventkit()["fail"] = {"eventsMatching"};
  // The range is the one that found the event in the first row; a failing fetch gives an empty
  // list, not an error.
  EXPECT_EQ(w.askCalendar("events", range("2025-03-10T09:00:00Z", "2025-03-10T09:30:00Z")), none);
}

}  // namespace
}  // namespace pimtest
