// Serial queues. Work queued from one of the simulation's own answer threads (a captured sample
// arriving) runs on that thread, which the clock waits for before it moves on: busy queues hold
// the clock, so what the work does and when is the same on every run.
#include "platform/serial_queue.h"

#include "platform/sim/world.h"

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace dispatch {

struct SerialQueue::State {
  std::mutex m;
  std::deque<std::function<void()>> work;
  bool running = false;
};

namespace {

void drain(const std::shared_ptr<SerialQueue::State>& s) {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard<std::mutex> g(s->m);
      if (s->work.empty()) {
        s->running = false;
        return;
      }
      next = std::move(s->work.front());
      s->work.pop_front();
    }
    next();
  }
}

}  // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {}

void SerialQueue::async(std::function<void()> work) {
  bool start = false;
  {
    std::lock_guard<std::mutex> g(state_->m);
    state_->work.push_back(std::move(work));
    start = !state_->running;
    state_->running = true;
  }
  if (!start) return;
  if (sim::onAnswerThread()) {
    drain(state_);
  } else {
    std::thread([s = state_] { drain(s); }).detach();
  }
}

}  // namespace dispatch
