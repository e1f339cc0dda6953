// desk-helper's own work per platform request on a headless Linux desktop (as the desktop suite
// starts it), apart from the round trips, measured two ways:
// - the backend alone: the accessibility requests "hit" and "windows" make (the element at a point
//   and its description; a walk of the window's tree), with every D-Bus call answered from the
//   replies the real desktop gave to the same calls a moment before. What is timed is the backend's
//   own work per request: building the call, decoding the answer and mapping it to the attribute's
//   value, on a processor (the element at a point also lists the windows from X when two of the
//   application's windows hold the point: its requests and their decoding are counted in).
// - the whole helper: "hit" and "windows" run in this process against the real desktop, while the
//   backend counts how long it waits on libdbus and the X server. The rest of each request's time,
//   spread over its D-Bus calls, holds the request's logic, writing the reply, the /proc reads, the
//   building of calls and X requests and decoding of every answer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "desk/inspection.h"
#include "desk/state.h"
#include "platform/accessibility.h"
#include "platform/io.h"
#include "platform/linux/bus.h"
#include "platform/linux/x11.h"
#include "tests/linux/desktop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// The messaging time-out desk-helper sets on the applications it reads.
constexpr float messagingTimeout = 0.25f;

struct World {
  linuxdesk::Desktop desktop;
  linuxdesk::Rect label, window;
  int pid = 0;
  World() {
    linuxdesk::TestApp& app = desktop.startApp();
    pid = app.pid();
    auto layout = app.layout();
    label = layout.at("label");
    window = layout.at("window");
    // The helper in this process reads this desktop, as desk-helper started from its session does.
    for (const auto& [key, value] : desktop.env()) ::setenv(key.c_str(), value.c_str(), 1);
    desk::initialize();
  }
};

World& world() {
  static World w;
  return w;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// ---- The backend alone, on recorded replies.

// The answers of one pass of the requests, in order: the requests make the same calls in the same
// order each time once the backend's notes (names' pids, prepared calls) are made.
std::vector<DBusMessage*>& recorded() {
  static std::vector<DBusMessage*> answers;
  return answers;
}
std::size_t nextAnswer = 0;

DBusMessage* recordingSend(DBusConnection* c, DBusMessage* m, int ms, DBusError* error) {
  DBusMessage* answer = dbus_connection_send_with_reply_and_block(c, m, ms, error);
  if (answer) recorded().push_back(dbus_message_ref(answer));
  return answer;
}

DBusMessage* replayingSend(DBusConnection*, DBusMessage*, int, DBusError*) {
  DBusMessage* answer = recorded()[nextAnswer];
  nextAnswer = (nextAnswer + 1) % recorded().size();
  return dbus_message_ref(answer);
}

ax::Element application() {
  ax::Element app = ax::applicationElement(world().pid);
  (void)ax::setMessagingTimeout(app, messagingTimeout);
  return app;
}

// What "hit" asks of the backend over the label: the element at the point, then its description.
void hitRequests() {
  const World& w = world();
  ax::ElementAt at =
      ax::copyElementAtPosition(application(), static_cast<float>(w.label.midX()), static_cast<float>(w.label.midY()));
  if (at.code != ax::success || !at.element) std::abort();
  for (std::string_view attribute : {ax::attrRole, ax::attrSubrole, ax::attrTitle, ax::attrDescription, ax::attrHelp,
                                     ax::attrValue, ax::attrPosition, ax::attrSize, ax::attrParent, ax::attrWindow})
    benchmark::DoNotOptimize(ax::copyAttributeValue(*at.element, attribute));
}

// What "windows" asks of the backend: the application's windows and a walk of their tree, with the
// frame and role of each element.
void windowsRequests() {
  ax::Read windows = ax::copyAttributeValue(application(), ax::attrWindows);
  if (windows.code != ax::success) std::abort();
  std::vector<ax::Element> stack;
  for (const ax::Value& v : std::get<ax::List>(windows.value.kind)) stack.push_back(std::get<ax::Element>(v.kind));
  while (!stack.empty()) {
    ax::Element e = stack.back();
    stack.pop_back();
    benchmark::DoNotOptimize(ax::copyAttributeValue(e, ax::attrPosition));
    benchmark::DoNotOptimize(ax::copyAttributeValue(e, ax::attrSize));
    benchmark::DoNotOptimize(ax::copyAttributeValue(e, ax::attrRole));
    ax::Read children = ax::copyAttributeValue(e, ax::attrChildren);
    if (children.code != ax::success) continue;
    for (const ax::Value& v : std::get<ax::List>(children.value.kind)) stack.push_back(std::get<ax::Element>(v.kind));
  }
}

double threadCpuNs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void backendOnRecordedReplies(benchmark::State& state, const std::function<void()>& requests) {
  world();
  requests();  // the notes made
  for (DBusMessage* m : recorded()) dbus_message_unref(m);
  recorded().clear();
  bus::setSendAndWait(recordingSend);
  const std::uint64_t calls0 = bus::waited().calls;
  requests();
  const double calls = static_cast<double>(bus::waited().calls - calls0);
  if (recorded().size() != static_cast<std::size_t>(calls)) std::abort();  // every call answered
  bus::setSendAndWait(replayingSend);
  nextAnswer = 0;
  std::int64_t rounds = 0;
  // Time on a processor: a busy machine's preemptions and the waits for the X server stay out.
  const double start = threadCpuNs();
  for (auto _ : state) {
    requests();
    ++rounds;
  }
  const double ns = threadCpuNs() - start;
  bus::setSendAndWait(dbus_connection_send_with_reply_and_block);
  state.counters["dbus_calls"] = calls;
  state.counters["own_us_per_request"] = ns / static_cast<double>(rounds) / calls / 1000.0;
}

void BM_BackendHitRequests(benchmark::State& state) { backendOnRecordedReplies(state, hitRequests); }
BENCHMARK(BM_BackendHitRequests)->Unit(benchmark::kMicrosecond);

void BM_BackendWindowsRequests(benchmark::State& state) { backendOnRecordedReplies(state, windowsRequests); }
BENCHMARK(BM_BackendWindowsRequests)->Unit(benchmark::kMicrosecond);

// ---- The whole helper, against the real desktop.

// Times the request, with its replies sent nowhere; reports per request the D-Bus calls, the round
// trip of one call, and the time outside the round trips per call (median over the iterations,
// and the least).
void helperOutsideRoundTrips(benchmark::State& state, const std::function<void()>& request) {
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::close(null);
  request();  // connections, the first lookups
  bus::timeWaits(true);
  xserver::timeWaits(true);
  std::vector<double> own, roundTrip;
  double calls = 0;
  for (auto _ : state) {
    const bus::Waited bus0 = bus::waited();
    const xserver::Waited x0 = xserver::waited();
    const auto start = std::chrono::steady_clock::now();
    request();
    const double total = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    io::flush();
    const double n = static_cast<double>(bus::waited().calls - bus0.calls);
    const double onBus = static_cast<double>(bus::waited().nanoseconds - bus0.nanoseconds);
    const double onX = static_cast<double>(xserver::waited().nanoseconds - x0.nanoseconds);
    calls = n;
    if (n > 0) {
      own.push_back((total - onBus - onX) / n / 1000.0);
      roundTrip.push_back(onBus / n / 1000.0);
    }
  }
  bus::timeWaits(false);
  xserver::timeWaits(false);
  io::flush();
  ::dup2(saved, 1);
  ::close(saved);
  state.counters["dbus_calls"] = calls;
  state.counters["round_trip_us"] = median(roundTrip);
  state.counters["outside_us_per_call"] = median(own);
  state.counters["outside_us_per_call_least"] = own.empty() ? 0 : *std::min_element(own.begin(), own.end());
}

void BM_HelperHitOverLabel(benchmark::State& state) {
  World& w = world();
  helperOutsideRoundTrips(state, [&w] { desk::hit(1, w.label.midX(), w.label.midY()); });
}
BENCHMARK(BM_HelperHitOverLabel)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_HelperWindowsOverWindow(benchmark::State& state) {
  World& w = world();
  helperOutsideRoundTrips(state, [&w] { desk::windows(1, {w.window.x, w.window.y, w.window.width, w.window.height}); });
}
BENCHMARK(BM_HelperWindowsOverWindow)->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace

BENCHMARK_MAIN();
