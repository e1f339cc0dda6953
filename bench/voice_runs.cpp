// Whole voice-helper processes: a dictation run of 2000 result lines ending in a final result, and
// a live run of a full 960000-byte clip. Prints the mean wall time per run and the lines per
// second of the dictation run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include "bench/support/spawn.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int resultLines = 2000;

std::string writeWorld(const std::string& path, bool live) {
  std::ofstream out(path);
  out << R"({"osVersion":"26.0.0","locale":"en_US",)";
  if (live) {
    out << R"("transcriber":{"available":true,"supportedLocales":["en_US"],"installedLocales":["en_US"],)"
        << R"("results":[{"text":"Call me when you land.","final":true}]}})";
  } else {
    out << R"("speech":{"locales":["en_US"],"authorization":"authorized","timeline":[)";
    for (int i = 0; i < resultLines; ++i)
      out << R"({"at":)" << i * 0.01 << R"(,"result":{"text":"partial result number )" << i << R"("}},)";
    out << R"({"at":30,"result":{"text":"done","final":true}}]},)"
        << R"("audio":{"microphone":"authorized","input":{"sampleRate":48000,"channels":1},"buffers":100}})";
  }
  return path;
}

// Runs the helper once, feeding `input` (keeping standard input open in dictation), and returns
// the number of output lines.
int runOnce(const std::vector<std::string>& argv, const std::string& world, const std::string& input) {
  const bench::Spawned child = bench::spawn(argv, {"SIM_WORLD=" + world});
  std::size_t at = 0;
  while (at < input.size()) {
    ssize_t n = ::write(child.in, input.data() + at, input.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  if (!input.empty()) ::close(child.in);
  int lines = 0;
  char buf[1 << 16];
  ssize_t n;
  while ((n = ::read(child.out, buf, sizeof buf)) > 0)
    for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
  if (input.empty()) ::close(child.in);
  ::close(child.out);
  ::waitpid(child.pid, nullptr, 0);
  return lines;
}

double meanMs(int rounds, const std::function<void()>& once) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) once();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

}  // namespace

int main() {
  char dir[] = "/tmp/voice-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) return 2;
  const std::string base = dir;
  // The dictation world is rewritten for every run, since a run keeps its record in it.
  const std::vector<std::string> dictateArgs = {VOICE_HELPER, "en-US"};
  int lines = 0;
  const double dictation = meanMs(10, [&] { lines = runOnce(dictateArgs, writeWorld(base + "/d.json", false), ""); });
  const std::vector<std::string> liveArgs = {VOICE_HELPER, "--live", "en_US"};
  const std::string clip(960000, '\x01');
  const double live = meanMs(20, [&] { runOnce(liveArgs, writeWorld(base + "/l.json", true), clip); });
  std::printf("dictation run, %d lines: %.2f ms (%.0f lines/s)\n", lines, dictation, lines / (dictation / 1000));
  std::printf("live run, 960000-byte clip: %.2f ms\n", live);
  std::remove((base + "/d.json").c_str());
  std::remove((base + "/l.json").c_str());
  ::rmdir(dir);
  return lines == resultLines + 2 ? 0 : 1;
}
