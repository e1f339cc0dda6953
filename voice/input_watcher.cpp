#include "voice/input_watcher.h"

#include "platform/dispatch.h"
#include "platform/io.h"
#include "voice/protocol.h"
#include "voice/session.h"

#include <thread>

namespace voice {

void watchInput(int fd, const std::function<void()>& stop, const std::function<void()>& ended) {
  // A line longer than the stop line can never be one, so nothing longer is ever held.
  io::LineReader reader(fd, stopLine.size());
  while (auto line = reader.next()) {
    if (!line->overlong && isStopLine(line->text)) stop();
  }
  ended();
}

void startInputWatcher(int fd, Session& session) {
  std::thread([fd, &session] {
    watchInput(
        fd, [&session] { dispatch::mainAsync([&session] { session.stop(); }); },
        [&session] { dispatch::mainAsync([&session] { session.cancel(); }); });
  }).detach();
}

}  // namespace voice
