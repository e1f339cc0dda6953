// desk-helper's live window stream on a headless Linux desktop beside the floor: capture, encoding
// and recognition of the same window called directly (bench/linux/desk_linux_live_floor.cpp). The
// covering window of the test application counts in its label every 100 ms, so that every frame
// differs and is written. Prints, per frame, the time each spent on a processor (all threads,
// from /proc/<pid>/stat) and their ratio, and the floor's time per frame.
#include "tests/linux/desktop.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int frames = 30;

// Seconds the process has run on a processor, all its threads together, ended ones included.
double cpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  // Fields 3 to 13, then utime (14) and stime (15).
  for (int field = 3; field < 14; ++field) fields >> skip;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main() {
  linuxdesk::Desktop desktop;
  linuxdesk::TestApp& app = desktop.startApp();
  app.command("cover");
  Json shown = Json::object();
  for (int i = 0; i < 500 && !shown["coverLabel"].is_array(); ++i) shown = app.layoutJson();
  if (!shown["coverLabel"].is_array()) return 1;
  app.command("tick");
  const std::string window = std::to_string(shown["coverXid"].get<std::uint32_t>());

  // Recognition on one thread in both: desk-helper keeps Tesseract on the calling thread itself,
  // and the floor is told to (Tesseract's worker threads otherwise spin between frames on a
  // processor, and the time on a processor would count their waiting).
  auto env = desktop.env();
  e2e::Child live(DESK_HELPER, {"--live-window", std::to_string(app.pid()), window}, env);
  env["OMP_THREAD_LIMIT"] = "1";
  if (!live.readJson()) {  // the first frame: the recognition engine made, the connections open
    std::fprintf(stderr, "no frame: %s\n", live.errors().c_str());
    return 1;
  }
  const double helperStart = cpuSeconds(live.pid());
  int written = 0;
  for (; written < frames; ++written) {
    auto frame = live.readJson();
    if (!frame || frame->value("recognized", "").find("Covering label") == std::string::npos) break;
  }
  const double helperPerFrame = (cpuSeconds(live.pid()) - helperStart) / std::max(written, 1);

  e2e::Child floor(DESK_LINUX_LIVE_FLOOR, {window}, env);
  floor.writeLine("go");
  if (!floor.readJson()) return 1;
  const double floorStart = cpuSeconds(floor.pid());
  std::vector<double> floorUs;
  for (int i = 0; i < frames; ++i) {
    floor.writeLine("go");
    auto f = floor.readJson();
    if (!f) return 1;
    floorUs.push_back(f->value("us", 0.0));
  }
  const double floorPerFrame = (cpuSeconds(floor.pid()) - floorStart) / frames;
  std::sort(floorUs.begin(), floorUs.end());
  std::printf(
      "live frame (%d frames)   on a processor per frame: desk-helper %6.1f ms   floor %6.1f ms   ratio %.2f   "
      "floor's frame %6.1f ms (median)\n",
      written, helperPerFrame * 1000, floorPerFrame * 1000, helperPerFrame / floorPerFrame,
      floorUs[floorUs.size() / 2] / 1000);
  return written == frames ? 0 : 1;
}
