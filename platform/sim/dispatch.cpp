// The main queue, timers, background answers and semaphores on the virtual clock.
#include "platform/dispatch.h"
#include "platform/sim/world.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sim {
namespace {

struct Dispatch {
  std::mutex m;
  std::condition_variable cv;
  double now = 1767225600;
  double start = 1767225600;  // where the clock stood when the world was read
  std::deque<dispatch::Work> ready;
  std::multimap<double, dispatch::Work> timers;
  std::multimap<double, std::function<void()>> background;
  // The world's "clockPauses", as clock times, earliest first: the clock never moves past one
  // until work from outside the simulation (a thread reading real input) reaches the main queue.
  // Such work is taken to arrive at the pause: when it comes earlier it is held (one piece per
  // pause, in order) until the clock stands there, so a test's lines land at known clock times.
  // Without pauses every wait moves the clock as before.
  std::vector<double> pauses;
  std::deque<dispatch::Work> held;
};

// Static initialisation runs on the main thread.
const std::thread::id mainThread = std::this_thread::get_id();
// Set on the threads that carry the simulation's own background answers.
thread_local bool onBackground = false;

Dispatch& d() {
  static Dispatch* s = new Dispatch;
  return *s;
}

constexpr double forever = std::numeric_limits<double>::infinity();

// The thread that carries background answers, started with the first and kept for every later
// one: a thread started for each answer costs more than most answers do. An answer that arrives
// while the kept thread is busy (one answer's work moving the clock to the next) gets a thread of
// its own, as every answer once did.
class AnswerThread {
 public:
  // Runs `work` on the kept thread and returns once it has run; false, without running it, when
  // the thread is busy with another.
  bool run(std::function<void()>& work) {
    std::unique_lock<std::mutex> g(m_);
    if (job_ != nullptr) return false;
    job_ = &work;
    if (!started_) {
      started_ = true;
      std::thread([this] { serve(); }).detach();
    }
    cv_.notify_all();
    cv_.wait(g, [&] { return job_ == nullptr; });
    return true;
  }

 private:
  void serve() {
    onBackground = true;
    std::unique_lock<std::mutex> g(m_);
    for (;;) {
      cv_.wait(g, [&] { return job_ != nullptr && !running_; });
      running_ = true;
      std::function<void()>* work = job_;
      g.unlock();
      (*work)();
      g.lock();
      running_ = false;
      job_ = nullptr;
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()>* job_ = nullptr;  // the answer waiting or running
  bool running_ = false;
  bool started_ = false;
};

// Never destroyed: its thread waits for answers until the process ends.
AnswerThread& answerThread() {
  static AnswerThread* t = new AnswerThread;
  return *t;
}

double nextEvent(Dispatch& s, bool withTimers) {
  double t = forever;
  if (!s.background.empty()) t = s.background.begin()->first;
  if (withTimers && !s.timers.empty()) t = std::min(t, s.timers.begin()->first);
  return t;
}

// Where a wait may move the clock to: the next event, held at the first pause. Nothing when the
// clock has to stand still until other work arrives.
std::optional<double> permittedTarget(Dispatch& s, double next) {
  // The check sees a narrowing in this double-to-double choice that is not there.
  const double hold = s.pauses.empty() ? forever : s.pauses.front();  // NOLINT(bugprone-narrowing-conversions)
  if (next <= hold) {
    if (next == forever) return std::nullopt;
    return next;
  }
  if (hold > s.now) return hold;
  return std::nullopt;
}

bool fromOutside() { return std::this_thread::get_id() != mainThread && !onBackground; }

// Hands held outside work to the main queue once the clock has reached its pause; each piece
// releases one pause. Work beyond the last pause follows with it.
void releaseHeld(Dispatch& s) {
  while (!s.held.empty() && !s.pauses.empty() && s.pauses.front() <= s.now) {
    s.ready.push_back(std::move(s.held.front()));
    s.held.pop_front();
    s.pauses.erase(s.pauses.begin());
  }
  if (s.pauses.empty()) {
    for (auto& w : s.held) s.ready.push_back(std::move(w));
    s.held.clear();
  }
}

// Runs the main-queue work due now: what was queued before the call, and timers now due.
void runDue() {
  Dispatch& s = d();
  std::unique_lock<std::mutex> g(s.m);
  while (!s.timers.empty() && s.timers.begin()->first <= s.now) {
    s.ready.push_back(std::move(s.timers.begin()->second));
    s.timers.erase(s.timers.begin());
  }
  // Most turns of a wait find nothing due: they leave the queue as it is rather than swap in a new
  // one, which would cost two allocations a turn.
  if (s.ready.empty()) return;
  std::deque<dispatch::Work> batch;
  batch.swap(s.ready);
  g.unlock();
  for (auto& work : batch) work();
}

}  // namespace

namespace detail {
void resetDispatch(double start) {
  std::vector<double> pauses;
  {
    auto guard = lock();
    if (const Json* p = member(world(), "clockPauses"); p && p->is_array()) {
      for (const Json& offset : *p)
        if (auto n = json::number(offset); n && *n >= 0 && *n < forever) pauses.push_back(start + *n);
    }
  }
  std::sort(pauses.begin(), pauses.end());
  Dispatch& s = d();
  std::lock_guard<std::mutex> g(s.m);
  s.now = start;
  s.start = start;
  s.ready.clear();
  s.timers.clear();
  s.background.clear();
  s.pauses = std::move(pauses);
  s.held.clear();
  s.cv.notify_all();
}
}  // namespace detail

double clockStart() {
  detail::ensureLoaded();
  Dispatch& s = d();
  std::lock_guard<std::mutex> g(s.m);
  return s.start;
}

double clockNow() {
  detail::ensureLoaded();  // the world (and so the clock's start) is loaded on first use
  Dispatch& s = d();
  std::lock_guard<std::mutex> g(s.m);
  return s.now;
}

double clockElapsed() {
  detail::ensureLoaded();
  Dispatch& s = d();
  std::lock_guard<std::mutex> g(s.m);
  return s.now - s.start;
}

void clockAdvanceTo(double t) {
  detail::ensureLoaded();
  Dispatch& s = d();
  std::unique_lock<std::mutex> g(s.m);
  while (!s.background.empty() && s.background.begin()->first <= t) {
    auto work = std::move(s.background.begin()->second);
    s.now = std::max(s.now, s.background.begin()->first);
    s.background.erase(s.background.begin());
    g.unlock();
    if (!answerThread().run(work)) {
      std::thread([&work] {
        onBackground = true;
        work();
      }).join();
    }
    g.lock();
  }
  if (t > s.now) s.now = t;
  releaseHeld(s);
  s.cv.notify_all();
}

bool onAnswerThread() { return onBackground; }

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
  if (!s.pauses.empty() && sim::fromOutside()) {
    s.held.push_back(std::move(work));
    sim::releaseHeld(s);
  } else {
    s.ready.push_back(std::move(work));
  }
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
    double target;
    {
      std::unique_lock<std::mutex> g(s.m);
      if (!s.ready.empty()) continue;
      if (s.now >= deadline) break;
      auto permitted = sim::permittedTarget(s, std::min(sim::nextEvent(s, true), deadline));
      if (!permitted) {
        s.cv.wait(g, [&] {
          return !s.ready.empty() || sim::permittedTarget(s, std::min(sim::nextEvent(s, true), deadline));
        });
        continue;
      }
      target = *permitted;
    }
    sim::clockAdvanceTo(target);
  }
  sim::runDue();
  return done();
}

void parkMain() {
  sim::lock();
  auto& s = d();
  for (;;) {
    sim::runDue();
    double target;
    {
      std::unique_lock<std::mutex> g(s.m);
      if (!s.ready.empty()) continue;
      auto permitted = sim::permittedTarget(s, sim::nextEvent(s, true));
      if (!permitted) {
        // Nothing can happen on the clock: wait for work from another thread.
        s.cv.wait(g, [&] { return !s.ready.empty() || sim::permittedTarget(s, sim::nextEvent(s, true)); });
        continue;
      }
      target = *permitted;
    }
    sim::clockAdvanceTo(target);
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
    double target;
    {
      std::unique_lock<std::mutex> g(s.m);
      if (state_->count > 0) {
        --state_->count;
        return true;
      }
      if (s.now >= deadline) return false;
      auto permitted = sim::permittedTarget(s, std::min(sim::nextEvent(s, false), deadline));
      if (!permitted) {
        s.cv.wait(g, [&] {
          return state_->count > 0 || sim::permittedTarget(s, std::min(sim::nextEvent(s, false), deadline));
        });
        continue;
      }
      target = *permitted;
    }
    sim::clockAdvanceTo(target);
  }
}

}  // namespace dispatch
