// switchApp's installed-application search over five folders of 300 entries each, against the
// simulated Mac, beside a floor that lists the same folders and makes one comparison per entry
// with the name folded once (the same prepared comparison the helper uses). The search ends with
// nothing found, so every folder is listed and every entry compared. Besides the time per search,
// it reports the helper's own time per platform request: the search minus the same platform
// requests replayed straight to the simulation, divided by their number.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "desk/state.h"
#include "desk/switch_app.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/session.h"
#include "platform/sim/world.h"
#include "platform/text.h"
#include "platform/workspace.h"

namespace {

constexpr int entriesPerFolder = 300;
constexpr int runningApps = 20;
const std::string missing = "Nothing Of That Name";
const std::string home = "/Users/bench";

std::vector<std::string> folders() {
  std::vector<std::string> out(desk::applicationFolders.begin(), desk::applicationFolders.end());
  out.push_back(home + std::string(desk::homeApplications));
  return out;
}

Json world() {
  Json apps = Json::array();
  for (int i = 0; i < runningApps; ++i) {
    const std::string name = "Running " + std::to_string(i);
    apps.push_back({{"pid", 100 + i},
                    {"bundleId", "com.example.running" + std::to_string(i)},
                    {"name", name},
                    {"policy", i % 4 == 0 ? 1 : 0},
                    {"bundlePath", "/Applications/" + name + ".app"}});
  }
  Json installed = Json::object();
  int n = 0;
  for (const std::string& folder : folders()) {
    Json entries = Json::array();
    for (int i = 0; i < entriesPerFolder; ++i, ++n) {
      // Mostly bundles, with the odd document and a few names that are not ASCII.
      std::string file = (n % 7 == 0 ? "Caf\xc3\xa9 Tool " : "Application ") + std::to_string(n);
      file += n % 10 == 0 ? ".txt" : ".app";
      entries.push_back({{"file", file}, {"bundleId", "com.example.app" + std::to_string(n)}});
    }
    installed[folder] = std::move(entries);
  }
  return {{"session", {{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}}},
          {"parentPid", 1},
          {"home", home},
          {"applications", std::move(apps)},
          {"installed", std::move(installed)}};
}

void useWorld() {
  sim::reset(world());
  desk::initialize();
}

// The floor: list the folders, one comparison per entry's name.
std::size_t floorSearch(const text::CaseInsensitiveKey& name, const std::vector<std::string>& list) {
  std::size_t found = 0;
  for (const std::string& folder : list) {
    auto entries = files::contentsOfDirectory(folder, files::skipsHiddenFiles);
    if (!entries) continue;
    for (const std::string& entry : *entries) {
      std::string_view file(entry);
      file.remove_prefix(file.rfind('/') + 1);
      found += name.equals(file.substr(0, file.rfind('.')));
    }
  }
  return found;
}

// The platform requests one search makes, straight to the simulation; returns their number.
std::size_t replay() {
  std::size_t requests = 0;
  benchmark::DoNotOptimize(session::currentDictionary());
  ++requests;
  for (const workspace::App& app : workspace::runningApplications()) {
    const bool regular = workspace::activationPolicy(app) == workspace::policyRegular;
    requests += 1;
    if (!regular) continue;
    benchmark::DoNotOptimize(workspace::isTerminated(app));
    benchmark::DoNotOptimize(workspace::localizedName(app));
    benchmark::DoNotOptimize(workspace::bundlePath(app));
    requests += 3;
  }
  ++requests;
  benchmark::DoNotOptimize(process::homeFolder());
  ++requests;
  for (const std::string& folder : folders()) {
    benchmark::DoNotOptimize(files::contentsOfDirectory(folder, files::skipsHiddenFiles));
    ++requests;
  }
  return requests;
}

double secondsPer(const std::function<void()>& f, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_FloorListAndCompare(benchmark::State& state) {
  useWorld();
  const std::vector<std::string> list = folders();
  for (auto _ : state) {
    const text::CaseInsensitiveKey name(missing);
    benchmark::DoNotOptimize(floorSearch(name, list));
  }
}
BENCHMARK(BM_FloorListAndCompare)->Unit(benchmark::kMicrosecond);

void BM_SwitchAppInstalledSearch(benchmark::State& state) {
  useWorld();
  if (desk::switchApp(missing)) state.SkipWithError("found an application");
  const auto start = std::chrono::steady_clock::now();
  std::int64_t ops = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(desk::switchApp(missing));
    ++ops;
  }
  const double perOp = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / ops;
  std::size_t requests = 0;
  const double platform = secondsPer([&] { requests = replay(); }, 200);
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["sim_ns_per_request"] = platform / static_cast<double>(requests) * 1e9;
  state.counters["own_ns_per_request"] = (perOp - platform) / static_cast<double>(requests) * 1e9;
}
BENCHMARK(BM_SwitchAppInstalledSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
