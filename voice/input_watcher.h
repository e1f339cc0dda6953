// The input watcher of dictation mode: standard input's stop lines and its end.
#pragma once

#include <functional>

namespace voice {

// Reads `fd` line by line until it ends, calling `stop` for every stop line and `ended` once at
// the end (or a read error). Other lines are ignored.
void watchInput(int fd, const std::function<void()>& stop, const std::function<void()>& ended);

class Session;

// Starts the watcher on a thread of its own. It only reads and schedules: each stop line queues
// session.stop() on the main queue, the end of input queues session.cancel().
void startInputWatcher(int fd, Session& session);

}  // namespace voice
