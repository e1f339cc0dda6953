// hit on a 64-deep element path, and windows, highlight and fill over a window of 2000 elements,
// against the simulated Mac. Besides the time per operation, each reports the time per platform request:
// in total, spent inside the simulation (the same requests replayed straight to the platform
// layer), and the helper's own share (the difference), which must stay far below a real
// accessibility round trip.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "desk/inspection.h"
#include "desk/state.h"
#include "platform/accessibility.h"
#include "platform/io.h"
#include "platform/process.h"
#include "platform/sim/accessibility.h"
#include "platform/sim/world.h"
#include "platform/window_server.h"

namespace {

constexpr int pid = 412;

Json windowEntry(std::vector<double> b) {
  return {{"kCGWindowOwnerPID", pid},
          {"kCGWindowNumber", 1},
          {"kCGWindowLayer", 0},
          {"kCGWindowOwnerName", "Bench"},
          {"kCGWindowBounds", {{"X", b[0]}, {"Y", b[1]}, {"Width", b[2]}, {"Height", b[3]}}}};
}

Json world(Json window) {
  // (The window list holds the window as number 1.)
  return {{"session", {{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}}},
          {"trusted", true},
          {"parentPid", 1},
          {"applications", {{{"pid", pid}, {"bundleId", "com.example.bench"}, {"name", "Bench"}, {"policy", 0}}}},
          {"windowList", {windowEntry({0, 0, 1000, 800})}},
          {"accessibility", {{{"pid", pid}, {"windows", {std::move(window)}}}}}};
}

// prefix followed by n. Appended rather than "literal" + string: g++ 12 warns falsely (-Wrestrict)
// on the latter at -O2.
std::string numbered(const char* prefix, int n) { return std::string(prefix).append(std::to_string(n)); }

// 64 nested groups, the window reached by the walk's last step.
Json deepWindow() {
  Json inner;
  for (int i = 1; i <= 64; ++i) {
    Json n = {{"id", numbered("g", i)},
              {"AXRole", i == 40 ? "AXWebArea" : "AXGroup"},
              {"AXTitle", numbered("Element ", i)},
              {"AXHelp", "Help text"},
              {"frame", {0, 0, 1000, 800}}};
    if (i == 40) n["AXURL"] = {{"url", "https://example.com/page"}};
    if (!inner.is_null()) n["children"] = Json::array({inner});
    inner = std::move(n);
  }
  return {
      {"id", "w"}, {"AXRole", "AXWindow"}, {"AXTitle", "Deep"}, {"frame", {0, 0, 1000, 800}}, {"children", {inner}}};
}

// A window and 1999 elements inside the rectangle, in groups of 20 leaves: the scan visits all
// 2000 without running over its budget.
Json wideWindow() {
  Json groups = Json::array();
  int n = 0;
  for (int g = 0; g < 95; ++g) {
    Json leaves = Json::array();
    for (int i = 0; i < 20; ++i)
      leaves.push_back({{"id", numbered("l", n++)}, {"AXRole", "AXStaticText"}, {"frame", {10, 10, 50, 10}}});
    groups.push_back({{"id", numbered("g", g)}, {"AXRole", "AXGroup"}, {"children", leaves}});
  }
  // 1 window + 95 groups + 1900 leaves = 1996; four more leaves make 2000.
  for (int i = 0; i < 4; ++i) groups.push_back({{"id", numbered("x", i)}, {"AXRole", "AXButton"}});
  return {{"id", "w"}, {"AXRole", "AXWindow"}, {"frame", {0, 0, 1000, 800}}, {"children", groups}};
}

// A window and 1999 text fields and labels with no frame, in groups of 20: the one field described
// "Email" comes last, so highlight and fill both visit all 2000 elements, and both find it. Its
// value cannot be set, so fill goes through every check and the write each time and the world
// stays as it is.
Json formWindow() {
  Json groups = Json::array();
  int n = 0;
  for (int g = 0; g < 95; ++g) {
    Json leaves = Json::array();
    for (int i = 0; i < 20; ++i, ++n) {
      const bool field = i % 2 == 0;
      leaves.push_back({{"id", numbered("l", n)},
                        {"AXRole", field ? "AXTextField" : "AXStaticText"},
                        {"AXTitle", numbered("Label ", n)},
                        {"AXDescription", numbered("Field ", n)},
                        {"AXValue", ""}});
    }
    groups.push_back({{"id", numbered("g", g)}, {"AXRole", "AXGroup"}, {"children", leaves}});
  }
  // 1 window + 95 groups + 1900 leaves = 1996; three more and the field make 2000. The last child
  // is visited first.
  for (int i = 0; i < 3; ++i) groups.push_back({{"id", "x" + std::to_string(i)}, {"AXRole", "AXButton"}});
  groups.push_back({{"id", "email"},
                    {"AXRole", "AXTextField"},
                    {"AXDescription", "Email"},
                    {"AXValue", {{"value", ""}, {"setCode", -25200}}},
                    {"frame", {100, 100, 300, 24}}});
  return {{"id", "w"}, {"AXRole", "AXWindow"}, {"frame", {0, 0, 1000, 800}}, {"children", groups}};
}

// The traced requests as calls straight to the platform layer.
struct Replay {
  std::vector<std::function<void()>> calls;
  std::function<void()> extra;  // platform calls the trace does not show
  void operator()() const {
    // The window-list read and the permission check the operation also makes.
    benchmark::DoNotOptimize(windowserver::copyWindowInfo(17, 0));
    benchmark::DoNotOptimize(ax::isProcessTrusted());
    if (extra) extra();
    for (const auto& c : calls) c();
  }
};

Replay replayOf(const std::vector<std::string>& trace, float x, float y) {
  Replay r;
  for (const std::string& t : trace) {
    const auto first = t.find(':');
    const auto last = t.rfind(':');
    const std::string what = t.substr(last + 1);
    if (what == "elementAtPosition") {
      ax::Element app = ax::applicationElement(pid);
      r.calls.push_back([app, x, y] { benchmark::DoNotOptimize(ax::copyElementAtPosition(app, x, y)); });
      continue;
    }
    const std::string id = t.substr(first + 1, last - first - 1);
    auto e = id == "#0" ? std::optional<ax::Element>(ax::applicationElement(pid)) : sim::ax::element(pid, id);
    if (!e) std::abort();
    if (what.front() == '=') {
      r.calls.push_back([e = *e, attribute = what.substr(1)] {
        benchmark::DoNotOptimize(ax::setAttributeValue(e, attribute, {std::string("ana@example.com")}));
      });
      continue;
    }
    r.calls.push_back([e = *e, what] { benchmark::DoNotOptimize(ax::copyAttributeValue(e, what)); });
  }
  return r;
}

double secondsPer(const std::function<void()>& f, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void measure(benchmark::State& state, Json w, const std::function<void()>& op, float x, float y,
             std::function<void()> extra = nullptr) {
  // Replies go nowhere while the operation runs; the report needs standard output back after.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::close(null);
  sim::reset(std::move(w));
  desk::initialize();
  sim::ax::traceRequests();
  op();
  const std::vector<std::string> trace = sim::ax::tracedRequests();
  Replay replay = replayOf(trace, x, y);
  replay.extra = std::move(extra);
  // Stop tracing: a fresh copy of the same world.
  {
    auto guard = sim::lock();
    Json copy = sim::world();
    guard.unlock();
    sim::reset(std::move(copy));
  }
  desk::initialize();
  const auto start = std::chrono::steady_clock::now();
  std::int64_t ops = 0;
  for (auto _ : state) {
    op();
    ++ops;
  }
  const double perOp = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / ops;
  const double platform = secondsPer(replay, 200);
  io::flush();
  ::dup2(saved, 1);
  ::close(saved);
  const double requests = static_cast<double>(trace.size());
  state.counters["requests"] = requests;
  state.counters["total_ns_per_request"] = perOp / requests * 1e9;
  state.counters["sim_ns_per_request"] = platform / requests * 1e9;
  state.counters["own_ns_per_request"] = (perOp - platform) / requests * 1e9;
}

void BM_HitDeepPath(benchmark::State& state) {
  measure(
      state, world(deepWindow()), [] { desk::hit(1, 500, 400); }, 500, 400);
}
BENCHMARK(BM_HitDeepPath)->Unit(benchmark::kMicrosecond);

void BM_WindowsGuarded2000(benchmark::State& state) {
  measure(
      state, world(wideWindow()),
      [] {
        desk::windows(1, {0, 0, 500, 500});
      },
      0, 0);
}
BENCHMARK(BM_WindowsGuarded2000)->Unit(benchmark::kMicrosecond);

void BM_Highlight2000(benchmark::State& state) {
  measure(
      state, world(formWindow()), [] { desk::highlight(1, pid, "Email", 1); }, 0, 0);
}
BENCHMARK(BM_Highlight2000)->Unit(benchmark::kMicrosecond);

void BM_Fill2000(benchmark::State& state) {
  const Json request = {{"pid", pid}, {"window", 1}, {"label", "Email"}, {"value", "ana@example.com"}};
  measure(
      state, world(formWindow()), [&request] { benchmark::DoNotOptimize(desk::fillEmptyField(request)); }, 0, 0,
      [] {
        // The one-window query of the window lookup, the second window-list read at the field's
        // centre, and the uptime read before each element.
        benchmark::DoNotOptimize(windowserver::copyWindowInfo(8, 1));
        benchmark::DoNotOptimize(windowserver::copyWindowInfo(17, 0));
        for (int i = 0; i < 2001; ++i) benchmark::DoNotOptimize(process::systemUptime());
      });
}
BENCHMARK(BM_Fill2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
