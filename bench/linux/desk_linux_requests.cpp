// desk-helper's "hit" and "windows" on a headless Linux desktop beside the floor: the same D-Bus and
// X11 calls made directly by bench/linux/desk_linux_floor.c. Starts its own desktop (as the desktop
// suite does), times each request through desk-helper's real pipes, alternating with the floor's,
// and prints for each request kind the two medians, the median ratio of the pairs, and the time
// each spent on a processor, whose difference spread over the platform calls is desk-helper's own
// work per call: the difference of the means, and the median of the pairs' differences (which a
// busy machine's bursts move least). desk-helper and the floor are held on one processor, the one
// this benchmark starts on: they never run at once, and on a shared machine a process's speed
// otherwise depends on which processor it lands on and what runs beside it there.
#include "tests/linux/desktop.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int rounds = 400;

double medianUs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Samples {
  std::vector<double> helper, floor, ratio;
  std::vector<double> cpuDifference;  // desk-helper's time on a processor less the floor's, per pair
  int calls = 0;
  double helperCpuUs = 0, floorCpuUs = 0;  // time on a processor per request
};

// Nanoseconds the process has run on a processor (the first field of /proc/<pid>/schedstat): unlike
// the wall clock, it does not grow while the process waits for its peers or for a busy machine.
double cpuUs(int pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
  unsigned long long ns = 0;
  if (f) {
    if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
    std::fclose(f);
  }
  return static_cast<double>(ns) / 1000.0;
}

// Alternates desk-helper's request with the floor's, so that both meet the same load.
Samples measure(linuxdesk::DeskHelper& helper, const Json& request, e2e::Child& floor) {
  Samples s;
  double helperCpu = 0, floorCpu = 0;
  for (int i = -1; i < rounds; ++i) {  // round -1 warms both up: connections, first lookups
    if (i == 0) helperCpu = cpuUs(helper.pid()), floorCpu = cpuUs(floor.pid());
    // Each process waits on its pipe between requests, so its time on a processor is up to date.
    const double helperBefore = cpuUs(helper.pid());
    const auto start = std::chrono::steady_clock::now();
    Json reply = helper.request(request);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const double helperAfter = cpuUs(helper.pid());
    if (reply.value("status", "") != "ok") std::fprintf(stderr, "unexpected reply: %s\n", reply.dump().c_str());
    const double floorBefore = cpuUs(floor.pid());
    floor.writeLine("go");
    Json f = floor.readJson().value_or(Json::object());
    const double floorAfter = cpuUs(floor.pid());
    if (i < 0) continue;
    s.cpuDifference.push_back((helperAfter - helperBefore) - (floorAfter - floorBefore));
    s.helper.push_back(us);
    s.floor.push_back(f.value("us", 0.0));
    s.ratio.push_back(us / std::max(f.value("us", 0.0), 1.0));
    s.calls = f.value("calls", 0);
  }
  s.helperCpuUs = (cpuUs(helper.pid()) - helperCpu) / rounds;
  s.floorCpuUs = (cpuUs(floor.pid()) - floorCpu) / rounds;
  return s;
}

// Holds the process on the processor.
void pin(int pid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (::sched_setaffinity(pid, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

void report(const char* what, const Samples& s) {
  const double helperUs = medianUs(s.helper), floorUs = medianUs(s.floor);
  std::printf(
      "%-8s desk-helper %8.1f us   floor %8.1f us   ratio %.2f (median of pairs)   D-Bus calls %2d   "
      "floor per call %6.1f us\n         on a processor per request: desk-helper %7.1f us   floor %7.1f us   "
      "desk-helper's own work per call %5.2f us (means), %5.2f us (median of pairs)\n",
      what, helperUs, floorUs, medianUs(s.ratio), s.calls, s.calls ? floorUs / s.calls : 0.0, s.helperCpuUs,
      s.floorCpuUs, s.calls ? (s.helperCpuUs - s.floorCpuUs) / s.calls : 0.0,
      s.calls ? medianUs(s.cpuDifference) / s.calls : 0.0);
}

}  // namespace

int main() {
  linuxdesk::Desktop desktop;
  linuxdesk::TestApp& app = desktop.startApp();
  auto layout = app.layout();
  const linuxdesk::Rect label = layout.at("label");
  const linuxdesk::Rect window = layout.at("window");
  linuxdesk::DeskHelper helper(desktop);
  const int cpu = ::sched_getcpu();
  pin(helper.pid(), cpu);

  const int x = static_cast<int>(label.midX()), y = static_cast<int>(label.midY());
  e2e::Child hitFloor(DESK_LINUX_FLOOR, {"hit", std::to_string(x), std::to_string(y)}, desktop.env());
  pin(hitFloor.pid(), cpu);
  report("hit", measure(helper, {{"op", "hit"}, {"x", x}, {"y", y}}, hitFloor));
  const int wx = static_cast<int>(window.x), wy = static_cast<int>(window.y);
  const int ww = static_cast<int>(window.width), wh = static_cast<int>(window.height);
  e2e::Child windowsFloor(DESK_LINUX_FLOOR,
                          {"windows", std::to_string(wx), std::to_string(wy), std::to_string(ww), std::to_string(wh)},
                          desktop.env());
  pin(windowsFloor.pid(), cpu);
  report("windows",
         measure(helper, {{"op", "windows"}, {"x", wx}, {"y", wy}, {"width", ww}, {"height", wh}}, windowsFloor));
  return 0;
}
