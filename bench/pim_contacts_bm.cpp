// "contacts search" over 10,000 contacts (two addresses and two numbers each) with an e-mail query
// and a phone query that match nothing, so the whole store is walked, beside floor loops over the
// same texts: ASCII lower-case and a substring search per address; a digit filter and a substring
// search per number. The world's loading (parsing its text) is measured apart. After the run, the
// helper's time per contact is compared with the floor's (goal: within 1.3 times), by medians;
// run with --benchmark_repetitions=9 for figures to report.
#include "pim/frame.h"
#include "platform/json.h"
#include "platform/sim/world.h"

#include <benchmark/benchmark.h>

#include "bench/support/median_collector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int contactCount = 10'000;
constexpr double floorRatioGoal = 1.3;
const std::string emailQuery = "nobody@nowhere.invalid";
const std::string phoneQuery = "000 000 000";  // nine zeros: no number holds them

struct Texts {
  std::vector<std::string> emails, phones;
};

std::string digits4(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", n % 10000);
  return b;
}

Json store() {
  Json contacts = Json::array();
  for (int i = 0; i < contactCount; ++i) {
    const std::string n = std::to_string(i);
    contacts.push_back(
        {{"givenName", "Given" + n},
         {"familyName", "Family" + n},
         {"organizationName", i % 3 ? "" : "Company " + n},
         {"emails", {"Given.Family" + n + "@Example" + std::to_string(i % 97) + ".com", "g" + n + "@mail.example.org"}},
         {"phones",
          {"+1 (555) 01" + std::to_string(i % 10) + "-" + digits4(i + 1111),
           "+49 30 " + digits4(i * 7 + 1) + " " + digits4(i * 13 + 2)}}});
  }
  return {{"contacts", {{"authorization", "authorized"}, {"contacts", contacts}}}};
}

const std::string& worldText() {
  static const std::string text = store().dump();
  return text;
}

// The same texts, typed, for the floor loops.
const std::vector<Texts>& typed() {
  static const std::vector<Texts> t = [] {
    std::vector<Texts> out;
    const Json world = store();
    for (const Json& c : world["contacts"]["contacts"]) out.push_back({c["emails"], c["phones"]});
    return out;
  }();
  return t;
}

void loadWorld() {
  static bool loaded = false;
  if (loaded) return;
  sim::reset(*json::parse(worldText()));
  loaded = true;
}

void search(benchmark::State& state, const std::string& query) {
  loadWorld();
  const pim::Handler handler = *pim::lookup("contacts", "search");
  const Json arguments = {{"query", query}, {"limit", 10}};
  for (auto _ : state) {
    Json found = handler(arguments);
    if (!found.empty()) state.SkipWithError("the query matched");
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * contactCount);
}

void BM_SearchEmail(benchmark::State& state) { search(state, emailQuery); }
void BM_SearchPhone(benchmark::State& state) { search(state, phoneQuery); }

void BM_FloorEmail(benchmark::State& state) {
  const auto& contacts = typed();
  std::string lower;
  for (auto _ : state) {
    int found = 0;
    for (const Texts& c : contacts)
      for (const std::string& address : c.emails) {
        lower.resize(address.size());
        for (std::size_t i = 0; i < address.size(); ++i)
          lower[i] = address[i] >= 'A' && address[i] <= 'Z' ? static_cast<char>(address[i] + 32) : address[i];
        if (memmem(lower.data(), lower.size(), emailQuery.data(), emailQuery.size())) ++found;
      }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * contactCount);
}

void BM_FloorPhone(benchmark::State& state) {
  const auto& contacts = typed();
  const std::string wanted = "000000000";
  std::string digits;
  for (auto _ : state) {
    int found = 0;
    for (const Texts& c : contacts)
      for (const std::string& number : c.phones) {
        digits.clear();
        for (char ch : number)
          if (ch >= '0' && ch <= '9') digits.push_back(ch);
        if (memmem(digits.data(), digits.size(), wanted.data(), wanted.size())) ++found;
      }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * contactCount);
}

// Reported apart: what the helper pays before any search, to read a world of this size.
void BM_WorldParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(worldText()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(worldText().size()));
}

BENCHMARK(BM_SearchEmail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorEmail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPhone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPhone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const auto perIteration = collector.medians();
  bool met = perIteration.size() >= 4;
  for (const char* kind : {"Email", "Phone"}) {
    const auto helper = perIteration.find(std::string("BM_Search") + kind);
    const auto floor = perIteration.find(std::string("BM_Floor") + kind);
    if (helper == perIteration.end() || floor == perIteration.end()) continue;
    const double ratio = helper->second / floor->second;
    met = met && ratio <= floorRatioGoal;
    std::printf("%s query: helper %.1f ns per contact, floor %.1f ns, ratio %.2f%s\n", kind,
                helper->second * 1e9 / contactCount, floor->second * 1e9 / contactCount, ratio,
                ratio <= floorRatioGoal ? "" : "  <- goal missed");
  }
  if (auto w = perIteration.find("BM_WorldParse"); w != perIteration.end())
    std::printf("world of %zu bytes parsed in %.1f ms (apart from the search)\n", worldText().size(), w->second * 1e3);
  std::printf("goal (within %.1fx the floor per contact): %s\n", floorRatioGoal, met ? "met" : "missed");
  benchmark::Shutdown();
  return 0;
}
