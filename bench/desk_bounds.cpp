// The helpers' bounds under hostile applications and careless callers, measured on the built
// programs through real pipes, as the host app runs them:
//   - time: `hit` and `windows` over applications whose every read answers just inside its
//     time-out end within the request deadline plus one read (virtual time, from SIM_REPORT);
//   - memory: an element listing itself 30,000 times, a gigabyte on pim-helper's standard input
//     and a gigabyte-long request line for desk-helper (peak resident memory of the helper);
//   - reply size: a 10 MB window title.
// Prints one row per case with its bound; exits 1 when a case is beyond it.
//
//   bench_desk_bounds
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/spawn.h"
#include "desk/element.h"
#include "desk/highlight.h"
#include "desk/hit.h"
#include "desk/live_window_lookup.h"
#include "desk/state.h"
#include "desk/windows.h"
#include "pim/frame.h"
#include "platform/json.h"
#include "tests/support/desk_world.h"

namespace {

namespace fs = std::filesystem;

constexpr int host = 100;
constexpr int firstApp = 1000;
constexpr std::size_t gigabyte = std::size_t{1} << 30;
constexpr std::size_t block = std::size_t{1} << 20;
constexpr long memoryBoundKb = 32 * 1024;           // the self-listing element
constexpr long inputBoundKb = 16 * 1024;            // a gigabyte of input
constexpr std::size_t replyBoundBytes = 64 * 1024;  // 4000 units of title, a little more for the rest

struct Outcome {
  std::string out;
  long maxRssKb = 0;
  double seconds = 0;  // real time
};

// Runs `argv` with `env`, writing `input` and then `repeat` blocks of `filler` followed by `tail`,
// and reads all it writes.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
            std::size_t repeat = 0, char filler = ' ', const std::string& tail = "") {
  const auto start = std::chrono::steady_clock::now();
  bench::Spawned child = bench::spawn(argv, env);
  std::signal(SIGPIPE, SIG_IGN);
  Outcome o;
  std::thread writer([&] {
    auto put = [&](const char* p, std::size_t n) {
      while (n > 0) {
        const ssize_t w = ::write(child.in, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
      }
      return true;
    };
    bool open = put(input.data(), input.size());
    const std::string chunk(block, filler);
    for (std::size_t i = 0; open && i < repeat; ++i) open = put(chunk.data(), chunk.size());
    if (open) put(tail.data(), tail.size());
    ::close(child.in);
  });
  char buffer[65536];
  for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;)
    o.out.append(buffer, static_cast<std::size_t>(n));
  writer.join();
  ::close(child.out);
  int status = 0;
  rusage usage{};
  ::wait4(child.pid, &status, 0, &usage);
  o.maxRssKb = usage.ru_maxrss;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

struct Scratch {
  fs::path dir;
  Scratch() {
    char name[] = "/tmp/desk-bounds-XXXXXX";
    if (!::mkdtemp(name)) std::exit(2);
    dir = name;
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string write(const std::string& file, const Json& world) const {
    const fs::path p = dir / file;
    std::ofstream(p) << world.dump();
    return p.string();
  }
};

// `count` applications, each with one window (1000 x 800 at the origin) whose only child is the
// window itself, so a scan never runs out of elements; or, with `depth`, whose child is that many
// groups nested around the whole window, so a walk up from the point is as long as it may be.
// Every read takes `delay`.
Json slowDesktop(int count, double delay, int depth = 0) {
  Json apps = Json::array(), list = Json::array(), trees = Json::array();
  for (int i = 0; i < count; ++i) {
    const int pid = firstApp + i;
    const std::string name = "App " + std::to_string(i);
    apps.push_back(deskworld::application(pid, ("com.example.app" + std::to_string(i)).c_str(), name.c_str()));
    list.push_back(deskworld::windowEntry(pid, i + 1, {0, 0, 1000, 800}));
    Json window = {{"id", "w"},
                   {"AXRole", "AXWindow"},
                   {"frame", {0, 0, 1000, 800}},
                   {"AXChildren", Json::array({{{"element", "w"}}})}};
    if (depth > 0) {
      Json inner = {{"AXRole", "AXButton"}, {"frame", {490, 390, 20, 20}}};
      for (int d = 0; d < depth; ++d)
        inner = {{"AXRole", "AXGroup"}, {"frame", {0, 0, 1000, 800}}, {"children", Json::array({inner})}};
      window.erase("AXChildren");
      window["children"] = Json::array({inner});
    }
    trees.push_back({{"pid", pid}, {"delay", delay}, {"windows", Json::array({window})}});
  }
  apps.push_back(deskworld::application(host, "com.example.host", "Host"));
  return {{"session", deskworld::unlockedSession()},
          {"parentPid", host},
          {"trusted", true},
          {"applications", apps},
          {"windowList", list},
          {"accessibility", trees}};
}

struct Row {
  std::string bound, measured;
  bool within;
};

std::vector<Row> rows;

// The virtual seconds a request took: the report's clock at exit minus where it started.
double virtualSeconds(const std::string& reportPath) {
  std::ifstream in(reportPath);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto report = json::parse(text);
  if (!report || !report->contains("clock") || !report->contains("clockStart")) return -1;
  return (*report)["clock"].get<double>() - (*report)["clockStart"].get<double>();
}

std::string fixed(double v, int digits) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

void deadlineCase(const Scratch& s, const char* what, int apps, int depth, double readTimeout,
                  const std::string& request) {
  // Just inside each read's time-out.
  const double delay = readTimeout * 0.999;
  const std::string world = s.write("slow.json", slowDesktop(apps, delay, depth));
  const std::string report = (s.dir / "report.json").string();
  fs::remove(report);
  Outcome o = run({DESK_HELPER}, {"SIM_WORLD=" + world, "SIM_REPORT=" + report}, request + "\n");
  const double took = virtualSeconds(report);
  const double bound = desk::requestDeadlineSeconds + readTimeout;
  auto reply = json::parse(o.out.substr(0, o.out.find('\n')));
  const std::string status = reply && reply->contains("status") ? (*reply)["status"].get<std::string>() : "none";
  rows.push_back({std::string("time: ") + what + ", every read " + fixed(delay, 4) + " s: within " +
                      fixed(desk::requestDeadlineSeconds, 1) + " s + one read (" + fixed(bound, 2) + " s)",
                  fixed(took, 3) + " s virtual, status \"" + status + "\", " + fixed(o.seconds * 1000, 0) + " ms real",
                  took >= 0 && took <= bound});
}

}  // namespace

int main() {
  Scratch s;
  const std::string windows = R"({"id":1,"op":"windows","x":0,"y":0,"width":1000,"height":800})";
  // The memory cases first, while this program is small: a forked child's peak counts the pages
  // it shares with its parent until it executes the helper.
  {
    // Written as text: built as a JSON value here, it would leave this program, and so the child
    // it forks, holding several megabytes, which the child's peak then counts.
    std::string self;
    for (int i = 0; i < 30000; ++i) self.append(i ? "," : "").append(R"({"element":"w"})");
    std::string text = slowDesktop(1, 0).dump();
    const std::string own = R"("AXChildren":[{"element":"w"}])";
    text.replace(text.find(own), own.size(), R"("AXChildren":[)" + self + "]");
    const fs::path file = s.dir / "self.json";
    std::ofstream(file) << text;
    Outcome o = run({DESK_HELPER}, {"SIM_WORLD=" + file.string()}, windows + "\n");
    const bool protectedAnswer = o.out.find("\"protected\":true") != std::string::npos;
    rows.push_back({"memory: `windows` over an element listing itself 30,000 times: under 32 MB",
                    fixed(static_cast<double>(o.maxRssKb) / 1024, 1) + " MB peak" +
                        (protectedAnswer ? ", protected" : ", NOT protected"),
                    o.maxRssKb < memoryBoundKb && protectedAnswer});
  }
  {
    Outcome o = run({PIM_HELPER, "messages", "access"}, {"HOME=/nonexistent"}, "", gigabyte / block);
    const bool refused = o.out == "{\"error\":\"failed\"}\n";
    rows.push_back({"input: 1 GB on pim-helper's standard input (read at most " +
                        std::to_string(pim::maxInputBytes / (1024 * 1024)) + " MiB): under 16 MB",
                    fixed(static_cast<double>(o.maxRssKb) / 1024, 1) + " MB peak, " +
                        (refused ? "\"failed\"" : "answer: " + o.out.substr(0, 80)) + ", " +
                        fixed(o.seconds * 1000, 0) + " ms",
                    o.maxRssKb < inputBoundKb && refused});
  }
  {
    Outcome o = run({DESK_HELPER}, {"SIM_WORLD="}, "", gigabyte / block, 'a', "\n{\"id\":1,\"op\":\"front\"}\n");
    const bool answered = o.out == "{\"id\":1,\"status\":\"ok\"}\n";
    rows.push_back({"input: a 1 GB request line to desk-helper (lines of at most " +
                        std::to_string(desk::maxRequestBytes) + " bytes): under 16 MB",
                    fixed(static_cast<double>(o.maxRssKb) / 1024, 1) + " MB peak, " +
                        (answered ? "the next line answered" : "next line NOT answered") + ", " +
                        fixed(o.seconds * 1000, 0) + " ms",
                    o.maxRssKb < inputBoundKb && answered});
  }
  // Without the deadline: a walk of 64 steps of four reads (64 s); a scan of 2000 elements of five
  // reads (41 minutes), and that for every application; searches of 2000 elements (25 minutes).
  deadlineCase(s, "`hit` walking up 100 nested groups", 1, 100, desk::hitTimeout,
               R"({"id":1,"op":"hit","x":500,"y":400})");
  deadlineCase(s, "`windows` over 1 application", 1, 0, desk::stackingTimeout, windows);
  deadlineCase(s, "`windows` over 512 applications", static_cast<int>(desk::maxWindowList), 0, desk::stackingTimeout,
               windows);
  deadlineCase(s, "`highlight` searching a window that never runs out of elements", 1, 0, desk::highlightTimeout,
               R"({"id":1,"op":"highlight","pid":1000,"label":"Go","window":"1"})");
  deadlineCase(s, "`fill` searching a window that never runs out of elements", 1, 0, desk::liveWindowTimeout,
               R"({"id":1,"op":"fill","pid":1000,"window":1,"label":"Go","value":"x"})");

  {
    Json w = slowDesktop(1, 0);
    w["windowList"][0]["kCGWindowName"] = std::string(10'000'000, 't');
    Outcome o = run({DESK_HELPER}, {"SIM_WORLD=" + s.write("title.json", w)}, windows + "\n");
    rows.push_back({"reply size: `windows` with a 10 MB window title (clipped to " + std::to_string(desk::maxText) +
                        " UTF-16 units)",
                    std::to_string(o.out.size()) + " bytes of reply", o.out.size() < replyBoundBytes});
  }

  bool all = true;
  std::printf("| bound | measured | within |\n|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %s | %s |\n", r.bound.c_str(), r.measured.c_str(), r.within ? "yes" : "NO");
    all = all && r.within;
  }
  return all ? 0 : 1;
}
