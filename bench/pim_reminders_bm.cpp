// "reminders reminders" on a list of 10,000 open reminders (half with a due day read in the current
// zone, half with a due time in their own zone), beside a floor that makes the same fetch through
// the seam, takes the first 101 and writes their records with zone calendars and a day writer made
// once. The fetch alone is measured too, so that the helper's own work (the command less the fetch)
// can be shown beside the floor's. After the run the command and the floor are compared by medians
// (goal: within 1.3 times); run with --benchmark_repetitions=9 for figures to report.
#include "pim/frame.h"
#include "platform/dates.h"
#include "platform/dispatch.h"
#include "platform/eventkit.h"
#include "platform/json.h"
#include "platform/sim/world.h"

#include <benchmark/benchmark.h>

#include "bench/support/median_collector.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int reminderCount = 10'000;
constexpr std::size_t answered = 101;
constexpr double floorRatioGoal = 1.3;
const char* const currentZone = "Europe/Berlin";
const char* const ownZone = "America/New_York";

Json world() {
  Json reminders = Json::array();
  for (int i = 0; i < reminderCount; ++i) {
    Json due = {{"year", 2025}, {"month", 1 + i % 12}, {"day", 1 + i % 28}};
    if (i % 2) {
      due["hour"] = i % 24;
      due["minute"] = i % 60;
      due["second"] = 0;
      due["timeZone"] = ownZone;
    }
    reminders.push_back({{"id", "rem-" + std::to_string(i)},
                         {"calendar", "list-inbox"},
                         {"title", "Reminder " + std::to_string(i)},
                         {"due", due}});
  }
  return {{"timeZone", currentZone},
          {"eventkit",
           {{"authorization", {{"reminder", "fullAccess"}}},
            {"sources", {{{"id", "src-icloud"}, {"title", "iCloud"}}}},
            {"calendars",
             {{{"id", "list-inbox"},
               {"source", "src-icloud"},
               {"title", "Inbox"},
               {"entityTypes", 2},
               {"writable", true}}}},
            {"reminders", reminders}}}};
}

void loadWorld() {
  static bool loaded = false;
  if (loaded) return;
  sim::reset(world());
  loaded = true;
}

const Json arguments = {{"target", {{"listId", "list-inbox"}, {"accountId", "src-icloud"}}}};

// The fetch as any reader of the list must make it: through the seam, waiting for its completion.
std::vector<eventkit::Reminder> fetch(const eventkit::StoreRef& store) {
  auto list = eventkit::calendarWithIdentifier(store, "list-inbox");
  auto got = std::make_shared<std::optional<std::vector<eventkit::Reminder>>>();
  auto done = std::make_shared<dispatch::Semaphore>();
  eventkit::fetchReminders(store, eventkit::predicateForIncompleteReminders(store, std::nullopt, std::nullopt, {*list}),
                           [got, done](std::optional<std::vector<eventkit::Reminder>> r) {
                             *got = std::move(r);
                             done->signal();
                           });
  done->wait(-1);
  return got->value_or(std::vector<eventkit::Reminder>{});
}

void BM_Reminders(benchmark::State& state) {
  loadWorld();
  const pim::Handler handler = *pim::lookup("reminders", "reminders");
  for (auto _ : state) {
    std::string line = pim::answerLine({{"ok", handler(arguments)}});
    if (line.size() < 1000) state.SkipWithError("short answer");
    benchmark::DoNotOptimize(line);
  }
}

void BM_Fetch(benchmark::State& state) {
  loadWorld();
  const auto store = eventkit::newStore();
  for (auto _ : state) {
    auto all = fetch(store);
    if (all.size() != reminderCount) state.SkipWithError("not every reminder fetched");
    benchmark::DoNotOptimize(all);
  }
}

void BM_Floor(benchmark::State& state) {
  loadWorld();
  const auto store = eventkit::newStore();
  std::map<std::string, dates::ZoneCalendar, std::less<>> calendars;
  for (const char* z : {currentZone, ownZone}) calendars.emplace(z, *dates::ZoneCalendar::make(z));
  const dates::DayFormatter day = *dates::DayFormatter::make(currentZone);
  for (auto _ : state) {
    const auto all = fetch(store);
    Json out = Json::array();
    for (std::size_t i = 0; i < std::min(all.size(), answered); ++i) {
      const eventkit::Reminder& r = all[i];
      Json record = {{"id", r.calendarItemIdentifier}, {"title", r.title.value_or("")}};
      const auto& c = *r.dueDateComponents;
      const dates::ZoneCalendar& cal = calendars.find(c.timeZone.value_or(currentZone))->second;
      dates::Components f{*c.year,
                          static_cast<int>(*c.month),
                          static_cast<int>(*c.day),
                          c.hour ? std::optional<int>(static_cast<int>(*c.hour)) : std::nullopt,
                          static_cast<int>(c.minute.value_or(0)),
                          static_cast<int>(c.second.value_or(0)),
                          0};
      const double date = *cal.date(f);
      record["due"] = c.hour ? dates::iso8601(date) : day.string(date);
      if (c.timeZone) record["timeZone"] = *c.timeZone;
      out.push_back(std::move(record));
    }
    std::string line = pim::answerLine({{"ok", std::move(out)}});
    benchmark::DoNotOptimize(line);
  }
}

BENCHMARK(BM_Reminders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fetch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const auto m = collector.medians();
  const auto helper = m.find("BM_Reminders"), floor = m.find("BM_Floor"), fetched = m.find("BM_Fetch");
  bool met = false;
  if (helper != m.end() && floor != m.end() && fetched != m.end()) {
    const double whole = helper->second / floor->second;
    const double own = helper->second - fetched->second, floorOwn = floor->second - fetched->second;
    // The goal is the whole command's; the part past the fetch is a difference of two timings and
    // only shown, as on a busy machine it is mostly noise.
    met = whole <= floorRatioGoal;
    std::printf("whole command %.3f ms, floor %.3f ms, ratio %.2f\n", helper->second * 1e3, floor->second * 1e3, whole);
    std::printf("past the fetch (%.3f ms): helper %.1f us, floor %.1f us, ratio %.2f\n", fetched->second * 1e3,
                own * 1e6, floorOwn * 1e6, own / floorOwn);
  }
  std::printf("goal (within %.1fx the floor): %s\n", floorRatioGoal, met ? "met" : "missed");
  benchmark::Shutdown();
  return 0;
}
