// libdispatch: serial queues, where work runs one piece at a time in the order it was queued.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace dispatch {

// A serial dispatch queue (dispatch_queue_create with DISPATCH_QUEUE_SERIAL).
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  const std::string& label() const { return label_; }

  // Queues the work; it runs after everything queued before it, never beside it.
  void async(std::function<void()> work);

  // The implementation's state.
  struct State;
  State& state() const { return *state_; }

 private:
  std::string label_;
  std::shared_ptr<State> state_;
};

}  // namespace dispatch
