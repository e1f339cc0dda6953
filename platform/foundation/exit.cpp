#include "platform/io.h"
#include "platform/process.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace process {
namespace {

constexpr std::size_t maxExitHooks = 4;

struct Hooks {
  std::mutex mutex;
  std::array<void (*)(), maxExitHooks> hooks{};
  std::size_t count = 0;
  std::atomic<bool> ran{false};
};

// Never destroyed: hooks run while the process ends.
Hooks& hooks() {
  static Hooks* h = new Hooks;
  return *h;
}

void runHooks() {
  Hooks& h = hooks();
  if (h.ran.exchange(true)) return;
  std::lock_guard<std::mutex> guard(h.mutex);
  for (std::size_t i = h.count; i > 0; --i) h.hooks[i - 1]();
}

}  // namespace

bool atExit(void (*hook)()) {
  Hooks& h = hooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  if (h.count == maxExitHooks) return false;
  if (h.count == 0) (void)std::atexit(runHooks);
  h.hooks[h.count++] = hook;
  return true;
}

// Leaves without running static destructors that other threads may still be using, and never
// with half a line written: the output lock is held through the exit.
void exitProcess(int status) {
  runHooks();
  io::flushAndExit(status);
}

}  // namespace process
