// The login session on a Linux desktop: whether the screen saver (the screen locker) is active,
// as the session bus's org.freedesktop.ScreenSaver answers. Without an answer the session cannot
// be read.
#include "platform/session.h"

#include "platform/linux/bus.h"
#include "platform/linux/decode/dbus_replies.h"

namespace session {
namespace {

constexpr const char* screenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";
// A locker that does not answer within this long leaves the session unreadable.
constexpr double screenSaverTimeout = 0.25;

}  // namespace

std::optional<Json> currentDictionary() {
  bus::Reply r =
      bus::call(bus::session(), bus::prepared(screenSaverName, screenSaverPath, screenSaverName, "GetActive"),
                bus::Deadline(screenSaverTimeout));
  const auto active = replies::boolean(r.message.get());
  if (!active) return std::nullopt;
  // Whoever can reach this session's bus sits at its console: there is no remote-session notion here.
  // Set key by key: a braced list would build each pair as an array first.
  Json dictionary = Json::object();
  dictionary[keyScreenIsLocked] = *active;
  dictionary[keyOnConsole] = true;
  return dictionary;
}

}  // namespace session
