// The main queue, timers, background answers and semaphores on the virtual clock.
#include "platform/dispatch.h"
#include "platform/sim/world.h"

#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace sim {
namespace {

struct Dispatch {
  std::mutex m;
  std::condition_variable cv;
  double now = 1767225600;
  std::deque<dispatch::Work> ready;
  std::multimap<double, dispatch::Work> timers;
  std::multimap<double, std::function<void()>> background;
};

Dispatch& d() {
  static Dispatch* s = new Dispatch;
  return *s;
}

constexpr double forever = std::numeric_limits<double>::infinity();

double nextEvent(Dispatch& s, bool withTimers) {
  double t = forever;
  if (!s.background.empty()) t = s.background.begin()->first;
  if (withTimers && !s.timers.empty()) t = std::min(t, s.timers.begin()->first);
  return t;
}

// Runs the main-queue work due now: what was queued before the call, and timers now due.
void runDue() {
  Dispatch& s = d();
  std::deque<dispatch::Work> batch;
  {
    std::lock_guard<std::mutex> g(s.m);
    while (!s.timers.empty() && s.timers.begin()->first <= s.now) {
      s.ready.push_back(std::move(s.timers.begin()->second));
      s.timers.erase(s.timers.begin());
    }
    batch.swap(s.ready);
  }
  for (auto& work : batch) work();
}

}  // namespace

namespace detail {
void resetDispatch(double start) {
  Dispatch& s = d();
  std::lock_guard<std::mutex> g(s.m);
  s.now = start;
  s.ready.clear();
  s.timers.clear();
  s.background.clear();
  s.cv.notify_all();
}
}  // namespace detail

double clockNow() {
  lock();  // the world (and so the clock's start) is loaded on first use
  Dispatch& s = d();
  std::lock_guard<std::mutex> g(s.m);
  return s.now;
}

void clockAdvanceTo(double t) {
  lock();
  Dispatch& s = d();
  std::unique_lock<std::mutex> g(s.m);
  while (!s.background.empty() && s.background.begin()->first <= t) {
    auto work = std::move(s.background.begin()->second);
    s.now = std::max(s.now, s.background.begin()->first);
    s.background.erase(s.background.begin());
    g.unlock();
    std::thread(std::move(work)).join();
    g.lock();
  }
  if (t > s.now) s.now = t;
  s.cv.notify_all();
}

void scheduleBackground(double at, std::function<void()> work) {
  lock();
  Dispatch& s = d();
  std::lock_guard<std::mutex> g(s.m);
  s.background.emplace(std::max(at, s.now), std::move(work));
  s.cv.notify_all();
}

}  // namespace sim

namespace dispatch {

using sim::d;

double now() { return sim::clockNow(); }

void mainAsync(Work work) {
  sim::lock();
  auto& s = d();
  std::lock_guard<std::mutex> g(s.m);
  s.ready.push_back(std::move(work));
  s.cv.notify_all();
}

void mainAsyncAfter(double seconds, Work work) {
  sim::lock();
  auto& s = d();
  std::lock_guard<std::mutex> g(s.m);
  s.timers.emplace(s.now + std::max(seconds, 0.0), std::move(work));
  s.cv.notify_all();
}

void globalAsync(Work work) { std::thread(std::move(work)).detach(); }

void runLoopTurn() {
  sim::refresh();
  sim::runDue();
}

bool runLoopRunFor(double seconds, const std::function<bool()>& done) {
  const double deadline = now() + std::max(seconds, 0.0);
  auto& s = d();
  for (;;) {
    sim::runDue();
    if (done()) return true;
    double next;
    {
      std::lock_guard<std::mutex> g(s.m);
      if (!s.ready.empty()) continue;
      if (s.now >= deadline) break;
      next = sim::nextEvent(s, true);
    }
    sim::clockAdvanceTo(std::min(next, deadline));
  }
  sim::runDue();
  return done();
}

void parkMain() {
  sim::lock();
  auto& s = d();
  for (;;) {
    sim::runDue();
    double next;
    {
      std::unique_lock<std::mutex> g(s.m);
      if (!s.ready.empty()) continue;
      next = sim::nextEvent(s, true);
      if (next == sim::forever) {
        // Nothing can happen on the clock: wait for work from another thread.
        s.cv.wait(g, [&] { return !s.ready.empty() || sim::nextEvent(s, true) != sim::forever; });
        continue;
      }
    }
    sim::clockAdvanceTo(next);
  }
}

struct Semaphore::State {
  long count = 0;
};

Semaphore::Semaphore() : state_(std::make_shared<State>()) {}
Semaphore::~Semaphore() = default;

void Semaphore::signal() {
  auto& s = d();
  std::lock_guard<std::mutex> g(s.m);
  ++state_->count;
  s.cv.notify_all();
}

bool Semaphore::wait(double seconds) {
  const double deadline = seconds < 0 ? sim::forever : now() + seconds;
  auto& s = d();
  for (;;) {
    double next;
    {
      std::unique_lock<std::mutex> g(s.m);
      if (state_->count > 0) {
        --state_->count;
        return true;
      }
      if (s.now >= deadline) return false;
      next = sim::nextEvent(s, false);
      if (next == sim::forever && deadline == sim::forever) {
        s.cv.wait(g, [&] { return state_->count > 0 || !s.background.empty(); });
        continue;
      }
    }
    sim::clockAdvanceTo(std::min(next, deadline));
  }
}

}  // namespace dispatch
