// Peak memory of whole live-window streams: desk-helper streams a 1024 × 640 window whose picture
// changes at every sample (every frame is sent) for 1 and for 10 virtual minutes; the peak
// resident size of the longer stream must stay that of the shorter one (nothing grows per frame).
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/support/spawn.h"
#include "platform/json.h"

namespace {

// What one stream leaves behind. The status stays -1 unless the helper exits normally, so death by
// a signal also shows as -1.
struct Run {
  long peakKb = 0;
  long lines = 0;
  int status = -1;
};

Run stream(double minutes) {
  // Two samples per virtual second: 120 for one minute, 1200 for ten.
  const int samples = static_cast<int>(minutes * 60 * 2);
  // Pictures "a" and "b" each take half the samples, half a second apart, so neighbouring samples
  // always differ. For one minute that is 60 of each, "a" from 0 and "b" from 0.5, with the stop
  // at 61, after the last one.
  Json w = {{"osVersion", "14.0.0"},
            {"parentPid", 1},
            {"trusted", true},
            {"session", {{"CGSSessionScreenIsLocked", false}}},
            {"windowList",
             {{{"kCGWindowOwnerPID", 412},
               {"kCGWindowNumber", 304},
               {"kCGWindowLayer", 0},
               {"kCGWindowBounds", {{"X", 0}, {"Y", 0}, {"Width", 1024}, {"Height", 640}}}}}},
            {"accessibility",
             {{{"pid", 412},
               {"windows",
                {{{"AXRole", "AXWindow"},
                  {"AXTitle", "Report"},
                  {"frame", {0, 0, 1024, 640}},
                  {"children", {{{"AXRole", "AXStaticText"}, {"AXValue", "Quarterly figures"}}}}}}}}}},
            {"images",
             {{"a", {{"noise", 1}, {"recognized", {"Quarterly figures"}}}},
              {"b", {{"noise", 2}, {"recognized", {"Quarterly figures"}}}}}},
            {"capture",
             {{"permitted", true},
              {"samples",
               {{{"at", 0}, {"image", "a"}, {"repeat", samples / 2}, {"every", 1}},
                {{"at", 0.5}, {"image", "b"}, {"repeat", samples / 2}, {"every", 1}}}},
              {"stop", {{"at", minutes * 60 + 1}}}}}};
  // A writable array, since mkstemp replaces the X's in place.
  char path[] = "/tmp/desk-live-bench-XXXXXX";
  const int fd = ::mkstemp(path);
  ::close(fd);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the helper starts.
  std::ofstream(path) << w.dump();
  auto child = bench::spawn({DESK_HELPER, "--live-window", "412", "304"}, {std::string("SIM_WORLD=") + path});
  Run run;
  char buffer[1 << 16];
  ssize_t n;
  // Reads to the end before waiting: a helper blocked on a full pipe would never exit. Counting
  // newlines byte by byte keeps the count right when a line spans two reads.
  while ((n = ::read(child.out, buffer, sizeof buffer)) > 0)
    for (ssize_t i = 0; i < n; ++i) run.lines += buffer[i] == '\n';
  int status = 0;
  // wait4 reports the usage of this one child, so the two streams' peaks stay separate.
  rusage usage{};
  ::wait4(child.pid, &status, 0, &usage);
  ::close(child.in);
  ::close(child.out);
  ::unlink(path);
  run.peakKb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

int main() {
  const Run one = stream(1), ten = stream(10);
  std::printf("stream      frame lines  exit  peak resident\n");
  std::printf("1 minute    %11ld  %4d  %8ld KiB\n", one.lines, one.status, one.peakKb);
  std::printf("10 minutes  %11ld  %4d  %8ld KiB\n", ten.lines, ten.status, ten.peakKb);
  std::printf("ratio of peaks: %.2f (goal: at most 1.05)\n", static_cast<double>(ten.peakKb) / one.peakKb);
  // Integer arithmetic in KiB: a first peak of 10,000 allows up to 10,500.
  return ten.peakKb <= one.peakKb * 105 / 100 ? 0 : 1;
}
