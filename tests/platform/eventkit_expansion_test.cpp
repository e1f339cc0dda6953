// The simulated event store's series expansion: it starts near the range asked for, skips the
// days a month or year does not have, and gives each occurrence the instant the zone's calendar
// gives its wall time.
#include "platform/dates.h"
#include "platform/eventkit.h"
#include "platform/foundation/civil_days.h"
#include "platform/sim/world.h"
#include "tests/support/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace {

class EventKitExpansion : public WorldTest {
 protected:
  static std::vector<eventkit::Event> fetch(const Json& recurrence, const char* start, const char* from,
                                            const char* to) {
    useWorld({{"timeZone", "Europe/Berlin"},
              {"eventkit",
               {{"calendars", {{{"id", "c"}, {"entityTypes", 1}}}},
                {"events",
                 {{{"id", "s"},
                   {"calendar", "c"},
                   {"start", start},
                   {"end", std::string(start) + "T23:59:59"},
                   {"allDay", true},
                   {"recurrence", recurrence}}}}}}});
    auto store = eventkit::newStore();
    eventkit::Calendar c;
    c.calendarIdentifier = "c";
    return eventkit::eventsMatching(
        store, eventkit::predicateForEvents(store, *dates::parseIso8601(from), *dates::parseIso8601(to), {c}));
  }
  static std::vector<std::string> days(const std::vector<eventkit::Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(*dates::dayText(e.startDate, "Europe/Berlin"));
    return out;
  }
};

TEST_F(EventKitExpansion, ADailySeriesSince1990CostsOneWeek) {
  const auto events =
      fetch({{"frequency", "daily"}}, "1990-01-01", "2025-03-10T00:00:00+01:00", "2025-03-17T00:00:00+01:00");
  EXPECT_EQ(days(events), (std::vector<std::string>{"2025-03-10", "2025-03-11", "2025-03-12", "2025-03-13",
                                                    "2025-03-14", "2025-03-15", "2025-03-16"}));
  EXPECT_LT(sim::counted("eventkit.occurrenceSteps"), 16u);
  for (const auto& e : events) {
    EXPECT_EQ(e.calendarItemIdentifier, "s");
    EXPECT_TRUE(e.hasRecurrenceRules);
    EXPECT_EQ(e.occurrenceDate, e.startDate);
  }
}

TEST_F(EventKitExpansion, SeriesOfEveryFrequencyNearTheRange) {
  struct Case {
    Json recurrence;
    const char* start;
    const char* from;
    const char* to;
    std::vector<std::string> days;
  } cases[] = {
      {{{"frequency", "weekly"}, {"interval", 2}},
       "1990-01-01",
       "2025-03-01T00:00:00Z",
       "2025-04-01T00:00:00Z",
       {"2025-03-10", "2025-03-24"}},
      {{{"frequency", "monthly"}},
       "1990-01-31",
       "2025-01-15T00:00:00Z",
       "2025-06-15T00:00:00Z",
       {"2025-01-31", "2025-03-31", "2025-05-31"}},
      {{{"frequency", "yearly"}},
       "1992-02-29",
       "2023-01-01T00:00:00Z",
       "2029-01-01T00:00:00Z",
       {"2024-02-29", "2028-02-29"}},
      {{{"frequency", "daily"}, {"count", 10}},
       "1990-01-01",
       "2025-03-10T00:00:00+01:00",
       "2025-03-17T00:00:00+01:00",
       {}},
      {{{"frequency", "daily"}, {"until", "2025-03-12"}},
       "1990-01-01",
       "2025-03-10T00:00:00+01:00",
       "2025-03-17T00:00:00+01:00",
       {"2025-03-10", "2025-03-11", "2025-03-12"}},
      {{{"frequency", "daily"}, {"count", 3}},
       "2025-03-09",
       "2025-03-10T00:00:00+01:00",
       "2025-03-17T00:00:00+01:00",
       {"2025-03-10", "2025-03-11"}},
  };
  for (const auto& k : cases) {
    const auto events = fetch(k.recurrence, k.start, k.from, k.to);
    EXPECT_EQ(days(events), k.days) << k.recurrence;
    EXPECT_LT(sim::counted("eventkit.occurrenceSteps"), 16u) << k.recurrence;
  }
}

// A caller that keeps only the earliest events gets those, in the same order, from a fetch that
// looks at every occurrence the whole fetch looks at: across daylight-saving changes, past a
// deleted occurrence and a cancelled detached one, up to the bound of a fetch.
TEST_F(EventKitExpansion, AFetchForTheEarliestGivesThoseAndStepsAsTheWholeFetch) {
  useWorld({{"timeZone", "Europe/Berlin"},
            {"eventkit",
             {{"calendars", {{{"id", "c"}, {"entityTypes", 1}}}},
              {"events",
               {{{"id", "s"},
                 {"calendar", "c"},
                 {"timeZone", "America/Santiago"},
                 {"start", "1990-01-01T09:00:00"},
                 {"end", "1990-01-01T09:30:00"},
                 {"recurrence", {{"frequency", "daily"}}},
                 {"deleted", {"2025-03-12T09:00:00"}},
                 {"exceptions",
                  {{{"originalStart", "2025-03-11T09:00:00"},
                    {"start", "2025-03-11T10:00:00"},
                    {"end", "2025-03-11T10:30:00"},
                    {"status", "canceled"}}}}}}}}}});
  auto store = eventkit::newStore();
  eventkit::Calendar c;
  c.calendarIdentifier = "c";
  for (const char* to : {"2025-04-10T00:00:00Z", "2400-01-01T00:00:00Z"}) {
    const auto predicate = eventkit::predicateForEvents(store, *dates::parseIso8601("2025-03-10T00:00:00Z"),
                                                        *dates::parseIso8601(to), {c});
    sim::resetCounts();
    const auto all = eventkit::eventsMatching(store, predicate);
    const auto steps = sim::counted("eventkit.occurrenceSteps");
    sim::resetCounts();
    const std::size_t kept = 5;
    const auto earliest = eventkit::eventsMatching(store, predicate, kept);
    EXPECT_EQ(sim::counted("eventkit.occurrenceSteps"), steps) << to;
    std::vector<double> open;
    for (const auto& e : all)
      if (e.status != eventkit::eventStatus::canceled && open.size() < kept) open.push_back(e.startDate);
    std::vector<double> given;
    for (const auto& e : earliest) given.push_back(e.startDate);
    EXPECT_EQ(given, open) << to;
  }
  EXPECT_EQ(sim::counted("eventkit.eventsMatching"), 1u);
}

// Each occurrence's start and end are the instants the zone's calendar gives the wall times the
// steps reach: series of Julian dates (across the 1sts of March where the Julian calendar keeps a
// leap day the Gregorian one drops, and across the change of calendars), whose events end in
// other years or after daylight-saving changes, daily and weekly.
TEST_F(EventKitExpansion, EveryOccurrenceHasTheCalendarsInstantOfItsWallTime) {
  struct Case {
    const char* zone;
    const char* start;
    const char* end;
    const char* frequency;
    int count;
  } cases[] = {
      {"Europe/Berlin", "1499-12-01T10:00:00", "1499-12-01T11:30:00", "daily", 400},
      {"America/Havana", "0494-03-08T00:00:00", "2025-03-08T23:59:59", "daily", 400},
      {"America/New_York", "1299-11-20T23:30:00", "2023-09-01T12:00:00", "daily", 900},
      {"Asia/Kolkata", "-0101-02-01T06:15:00", "0100-02-01T06:15:00", "weekly", 60},
      {"Europe/Paris", "1581-06-01T08:00:00", "1581-06-03T08:00:00", "weekly", 120},
      {"GMT", "1099-12-31T23:59:59", "1700-01-01T00:00:00", "daily", 800},
  };
  for (const auto& k : cases) {
    const auto calendar = dates::ZoneCalendar::make(k.zone);
    ASSERT_TRUE(calendar) << k.zone;
    // The wall time's fields, as the store reads a text of them.
    const auto fields = [](const char* text) {
      dates::Components c;
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
      EXPECT_EQ(std::sscanf(text, "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &se), 6) << text;
      c.year = y;
      c.month = mo;
      c.day = d;
      c.hour = h;
      c.minute = mi;
      c.second = se;
      return c;
    };
    const auto startFields = fields(k.start);
    const auto endFields = fields(k.end);
    const auto start = calendar->date(startFields);
    const auto end = calendar->date(endFields);
    ASSERT_TRUE(start && end) << k.start;
    useWorld({{"timeZone", "GMT"},
              {"eventkit",
               {{"calendars", {{{"id", "c"}, {"entityTypes", 1}}}},
                {"events",
                 {{{"id", "s"},
                   {"calendar", "c"},
                   {"timeZone", k.zone},
                   {"start", *start},
                   {"end", *end},
                   {"recurrence", {{"frequency", k.frequency}, {"count", k.count}}}}}}}}});
    auto store = eventkit::newStore();
    eventkit::Calendar c;
    c.calendarIdentifier = "c";
    const auto events = eventkit::eventsMatching(store, eventkit::predicateForEvents(store, -1e12, 1e12, {c}));
    // The steps the calendar's fields of the first occurrence reach, read by the calendar.
    const auto startWall = calendar->components(*start);
    const auto endWall = calendar->components(*end);
    ASSERT_TRUE(startWall && endWall);
    const auto days = [](const dates::Components& w) {
      return civil::daysFromCivil(w.year, static_cast<unsigned>(w.month), static_cast<unsigned>(w.day));
    };
    const std::int64_t step = std::string_view(k.frequency) == "weekly" ? 7 : 1;
    std::vector<std::pair<double, double>> expected;
    for (std::int64_t i = 0; i < k.count; ++i) {
      const auto at = [&](dates::Components w) {
        const auto day = civil::civilFromDays(days(w) + i * step);
        w.year = day.year;
        w.month = static_cast<int>(day.month);
        w.day = static_cast<int>(day.day);
        return calendar->date(w);
      };
      const auto s = at(*startWall);
      const auto e = at(*endWall);
      ASSERT_TRUE(s && e);
      expected.emplace_back(*s, *e);
    }
    // Given in time order (steps across the change of calendars may come out of it).
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<double, double>> given;
    for (const auto& e : events) given.emplace_back(e.startDate, e.endDate);
    EXPECT_EQ(given, expected) << k.zone << " " << k.start;
  }
}

}  // namespace
