// Foundation and libdispatch: the main run loop, queues, semaphores and the clock.
//
// The simulated system runs these on a virtual clock: a wait for a time-out or a timer is crossed
// at once whenever nothing else can happen first, so time-outs never cost real time.
#pragma once

#include <functional>
#include <memory>

namespace dispatch {

using Work = std::function<void()>;

// Seconds since 1970 on the clock the waits below use (virtual in the simulation).
double now();

// Queues work on the main queue; it runs when the main thread turns its run loop or parks.
void mainAsync(Work work);

// Queues work on the main queue to run once `seconds` have passed on the clock.
void mainAsyncAfter(double seconds, Work work);

// Runs work on a background thread of a global concurrent queue (default quality of service).
void globalAsync(Work work);

// One turn of the main run loop with a zero time-out: runs the main-queue work that is due now and
// returns without waiting.
void runLoopTurn();

// Runs the main run loop for up to `seconds` on the clock, or until `done` returns true (checked
// after each piece of work). Returns the value of `done` at the end.
bool runLoopRunFor(double seconds, const std::function<bool()>& done);

// Parks the main thread for good, running main-queue work as it comes.
[[noreturn]] void parkMain();

// A counting semaphore whose waits follow the clock.
class Semaphore {
 public:
  Semaphore();
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void signal();
  // Waits up to `seconds` (negative: forever). True when signalled, false on time-out.
  bool wait(double seconds);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace dispatch
