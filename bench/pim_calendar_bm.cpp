// In-process benchmarks of "calendar events" beside their floors:
//   - a busy year (about 6,000 occurrences: single events, weekly and daily series, a fifth all-day,
//     a few cancelled): the helper's own work on the fetched events (drop the cancelled, the
//     earliest 101 in a stable order, their records) against a floor of a stable sort of (start,
//     place) pairs and 101 records written with one kept day formatter;
//   - a day text with a new formatter per call (as the system's formatter is made for every use)
//     against the one formatter kept per zone that the helper uses: nothing can tell them apart;
//   - the simulated store's expansion of a daily series begun in 1990, asked for one week.
// After the runs it prints each helper case's ratio to its floor and whether the goal (within 1.3
// times) is met.
#include "pim/calendar.h"
#include "pim/calendar_dates.h"
#include "platform/dates.h"
#include "platform/eventkit.h"
#include "platform/sim/world.h"

#include <benchmark/benchmark.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double floorRatioGoal = 1.3;
constexpr std::size_t answered = 101;
constexpr double yearStart = 1735689600;  // 2025-01-01T00:00:00Z
constexpr double yearEnd = 1767225600;    // 2026-01-01T00:00:00Z
constexpr const char* zones[] = {"Europe/Berlin", "America/New_York", "Asia/Tokyo"};

// 2,500 single events, 30 weekly and 5 daily series over 2025; a fifth all-day, one in twenty
// cancelled; half in a zone of their own, the rest floating in the current zone.
Json busyYear() {
  std::mt19937 random(7);
  Json events = Json::array();
  auto place = [&](Json e, bool allDay, int n) {
    e["calendar"] = "cal";
    e["title"] = "Event " + std::to_string(n);
    if (n % 2 == 0) e["timeZone"] = zones[n % 3];
    if (allDay) e["allDay"] = true;
    if (n % 20 == 7) e["status"] = "canceled";
    events.push_back(std::move(e));
  };
  for (int n = 0; n < 2500; ++n) {
    const double start = yearStart + std::floor(std::uniform_real_distribution<>(0, 364)(random)) * 86400 +
                         (n % 5 == 0 ? 0 : 3600.0 * (7 + n % 11));
    const bool allDay = n % 5 == 0;
    place({{"id", "single-" + std::to_string(n)},
           {"start", start},
           {"end", start + (allDay ? 86399 : 1800 * (1 + n % 4))}},
          allDay, n);
  }
  for (int n = 0; n < 35; ++n) {
    const double start = yearStart + 86400.0 * (n % 7) + (n % 5 == 0 ? 0 : 3600.0 * (8 + n % 9));
    const bool allDay = n % 5 == 0;
    place({{"id", "series-" + std::to_string(n)},
           {"start", start},
           {"end", start + (allDay ? 86399 : 2700)},
           {"recurrence", {{"frequency", n < 30 ? "weekly" : "daily"}, {"interval", 1}}}},
          allDay, n);
  }
  return {
      {"timeZone", "Europe/Berlin"},
      {"eventkit",
       {{"authorization", {{"event", "fullAccess"}}},
        {"sources", {{{"id", "src"}, {"title", "iCloud"}}}},
        {"calendars", {{{"id", "cal"}, {"source", "src"}, {"title", "Busy"}, {"entityTypes", 1}, {"writable", true}}}},
        {"events", events}}}};
}

std::vector<eventkit::Event> fetchYear() {
  static const std::vector<eventkit::Event> fetched = [] {
    sim::reset(busyYear());
    eventkit::Calendar c;
    c.calendarIdentifier = "cal";
    const auto store = eventkit::newStore();
    return eventkit::eventsMatching(store, eventkit::predicateForEvents(store, yearStart, yearEnd, {c}));
  }();
  return fetched;
}

Json floorRecords(const std::vector<eventkit::Event>& fetched, const dates::DayFormatter& formatter) {
  {
    std::vector<std::pair<double, std::uint32_t>> order;
    order.reserve(fetched.size());
    for (std::uint32_t i = 0; i < fetched.size(); ++i) order.push_back({fetched[i].startDate, i});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::array();
    for (std::size_t i = 0; i < answered && i < order.size(); ++i) {
      const eventkit::Event& e = fetched[order[i].second];
      auto write = [&](double d) { return e.isAllDay ? formatter.string(d) : dates::iso8601(d); };
      Json record = Json::object();
      record["id"] = e.calendarItemIdentifier;
      record["title"] = *e.title;
      record["start"] = write(e.startDate);
      record["end"] = write(e.endDate);
      record["allDay"] = e.isAllDay;
      out.push_back(std::move(record));
    }
    return out;
  }
}

// The two in turn, each timed on its own, so that other work on the machine weighs on both alike.
void BusyYearSideBySide(benchmark::State& state) {
  const auto fetched = fetchYear();
  const auto formatter = *dates::DayFormatter::make("Europe/Berlin");
  CalendarApp::eventRecords(fetched);  // zones and formatters made once, as the first record makes them
  double helper = 0, floor = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CalendarApp::eventRecords(fetched));
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(floorRecords(fetched, formatter));
    const auto t2 = std::chrono::steady_clock::now();
    helper += std::chrono::duration<double, std::micro>(t1 - t0).count();
    floor += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["helper_us"] = helper / n;
  state.counters["floor_us"] = floor / n;
  state.counters["ratio"] = helper / floor;
  state.counters["occurrences"] = static_cast<double>(fetched.size());
}

// A day text as the system's formatter gives it when a new one is made for every use.
void DayTextNewFormatterPerCall(benchmark::State& state) {
  double date = 1741564800;
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat f(UNICODE_STRING_SIMPLE("yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
    f.adoptCalendar(
        new icu::GregorianCalendar(icu::TimeZone::createTimeZone("Europe/Berlin"), icu::Locale("en_US_POSIX"), status));
    icu::UnicodeString out;
    f.format((date += 3600) * 1000, out);
    std::string text;
    benchmark::DoNotOptimize(out.toUTF8String(text));
  }
}

void DayTextKeptFormatter(benchmark::State& state) {
  double date = 1741564800;
  for (auto _ : state) benchmark::DoNotOptimize(CalendarApp::day(date += 3600, "Europe/Berlin"));
}

void ExpansionOfAnOldDailySeriesForOneWeek(benchmark::State& state) {
  sim::reset({{"timeZone", "Europe/Berlin"},
              {"eventkit",
               {{"calendars", {{{"id", "cal"}, {"entityTypes", 1}}}},
                {"events",
                 {{{"id", "s"},
                   {"calendar", "cal"},
                   {"start", "1990-01-01T09:00:00"},
                   {"end", "1990-01-01T09:15:00"},
                   {"recurrence", {{"frequency", "daily"}}}}}}}}});
  eventkit::Calendar c;
  c.calendarIdentifier = "cal";
  const auto store = eventkit::newStore();
  const auto predicate = eventkit::predicateForEvents(store, 1741564800, 1741564800 + 7 * 86400, {c});
  for (auto _ : state) {
    auto events = eventkit::eventsMatching(store, predicate);
    if (events.size() != 7) state.SkipWithError("a week of a daily series is 7 occurrences");
    benchmark::DoNotOptimize(events);
  }
  state.counters["steps"] =
      static_cast<double>(sim::counted("eventkit.occurrenceSteps")) / static_cast<double>(state.iterations());
}

BENCHMARK(BusyYearSideBySide)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(DayTextNewFormatterPerCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(DayTextKeptFormatter)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpansionOfAnOldDailySeriesForOneWeek)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration, to compare the helper's cases with their floors.
class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      times_[r.run_name.function_name] = r.GetAdjustedRealTime();
      for (const auto& [name, counter] : r.counters) times_[r.run_name.function_name + "." + name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double helper = times_["BusyYearSideBySide.helper_us"], floor = times_["BusyYearSideBySide.floor_us"];
    if (floor > 0) {
      const double ratio = helper / floor;
      std::printf("busy year: helper %.1f us, floor %.1f us, ratio %.2f (goal within %.1fx): %s\n", helper, floor,
                  ratio, floorRatioGoal, ratio <= floorRatioGoal ? "met" : "missed");
    }
    if (times_["DayTextKeptFormatter"] > 0)
      std::printf("day text: new formatter per call %.2f us, kept per zone %.3f us\n",
                  times_["DayTextNewFormatterPerCall"], times_["DayTextKeptFormatter"]);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
