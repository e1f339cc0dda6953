// The login session on a Linux desktop: whether the screen saver (the screen locker) is active,
// as the session bus's org.freedesktop.ScreenSaver answers. Without an answer the session cannot
// be read.
#include "platform/session.h"

#include "platform/linux/bus.h"

namespace session {
namespace {

constexpr const char* screenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";
// A locker that does not answer within this long leaves the session unreadable.
constexpr double screenSaverTimeout = 0.25;

}  // namespace

std::optional<Json> currentDictionary() {
  bus::Reply r = bus::call(bus::session(), bus::method(screenSaverName, screenSaverPath, screenSaverName, "GetActive"),
                           bus::Deadline(screenSaverTimeout));
  DBusMessageIter it;
  if (!bus::firstArgument(r, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_BOOLEAN) return std::nullopt;
  dbus_bool_t active = FALSE;
  dbus_message_iter_get_basic(&it, &active);
  // Whoever can reach this session's bus sits at its console: there is no remote-session notion here.
  return Json{{keyScreenIsLocked, active != FALSE}, {keyOnConsole, true}};
}

}  // namespace session
