/*
 * Makes blocking D-Bus calls and reduces whatever comes back, or fails to, to one Outcome. A
 * request obtains a connection from session() or accessibility(), builds its message with method()
 * or prepared(), and hands both to call(), which waits no longer than the Deadline has left.
 * Connections, message copies and wait totals are process-wide state, reused from one request to
 * the next. The accessibility bus is found through a call on the session bus, so reaching it may
 * open both.
 */
#include "platform/linux/bus.h"

#include "platform/linux/decode/dbus_replies.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace bus {
namespace {

constexpr const char* launcherName = "org.a11y.Bus";
constexpr const char* launcherPath = "/org/a11y/bus";
// Asking for the accessibility bus's address may start its launcher first.
constexpr double launcherTimeout = 2.0;

// Owns one private connection. libdbus requires a private connection to be closed before its last
// reference goes, hence the two steps in drop().
struct Connection {
  DBusConnection* connection = nullptr;
  void drop() {
    if (connection) {
      dbus_connection_close(connection);
      dbus_connection_unref(connection);
      connection = nullptr;
    }
  }
  // More than a test: a connection found disconnected is dropped here, leaving the slot empty for
  // a fresh one.
  bool usable() {
    if (connection && !dbus_connection_get_is_connected(connection)) drop();
    return connection != nullptr;
  }
};

// Most calls whose first build is kept for copying; past it, the kept ones are dropped.
constexpr std::size_t maxPrepared = 4096;

Waited waitedSoFar;
bool timingWaits = false;
std::unordered_map<std::string, Message> preparedCalls;
SendAndWait sendAndWaitNow = dbus_connection_send_with_reply_and_block;
Connection sessionBus;
Connection accessibilityBus;

void initialize() {
  // A function-local static runs its initialiser once, even when several threads arrive together,
  // so libdbus has its locks before the first connection opens.
  static const bool done = [] {
    dbus_threads_init_default();
    return true;
  }();
  (void)done;
}

// libdbus by default ends the whole process when a connection from dbus_bus_get_private is lost.
// With that off, the loss shows as a failed call and the next usable() makes way for a
// reconnection. Null passes through.
DBusConnection* prepared(DBusConnection* c) {
  if (c) dbus_connection_set_exit_on_disconnect(c, FALSE);
  return c;
}

Outcome outcomeOf(const char* errorName) {
  static constexpr struct {
    const char* name;
    Outcome outcome;
  } errors[] = {
      {DBUS_ERROR_NO_REPLY, Outcome::timedOut},
      {DBUS_ERROR_TIMEOUT, Outcome::timedOut},
      {DBUS_ERROR_TIMED_OUT, Outcome::timedOut},
      {DBUS_ERROR_SERVICE_UNKNOWN, Outcome::gone},
      {DBUS_ERROR_NAME_HAS_NO_OWNER, Outcome::gone},
      {DBUS_ERROR_UNKNOWN_OBJECT, Outcome::gone},
      {DBUS_ERROR_DISCONNECTED, Outcome::gone},
      {DBUS_ERROR_NO_SERVER, Outcome::gone},
      {DBUS_ERROR_UNKNOWN_METHOD, Outcome::unsupported},
      {DBUS_ERROR_UNKNOWN_INTERFACE, Outcome::unsupported},
      {DBUS_ERROR_UNKNOWN_PROPERTY, Outcome::unsupported},
  };
  for (const auto& e : errors) {
    if (std::strcmp(e.name, errorName) == 0) return e.outcome;
  }
  // Error names outside the table, such as access denied, end up here.
  return Outcome::failed;
}

}  // namespace

Deadline::Deadline(double seconds)
    : at_(std::chrono::steady_clock::now() +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds))) {}

int Deadline::remainingMs() const {
  const auto left = at_ - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
  // With 0.4 ms left the count truncates to 0, which call() would take for expired, so it becomes
  // 1.
  return ms < 1 ? 1 : static_cast<int>(ms);
}

const Waited& waited() { return waitedSoFar; }

void timeWaits(bool on) { timingWaits = on; }

void setSendAndWait(SendAndWait sendAndWait) { sendAndWaitNow = sendAndWait; }

DBusConnection* session() {
  initialize();
  if (sessionBus.usable()) return sessionBus.connection;
  DBusError error;
  dbus_error_init(&error);
  sessionBus.connection = prepared(dbus_bus_get_private(DBUS_BUS_SESSION, &error));
  dbus_error_free(&error);
  return sessionBus.connection;
}

DBusConnection* accessibility() {
  initialize();
  if (accessibilityBus.usable()) return accessibilityBus.connection;
  DBusConnection* s = session();
  if (!s) return nullptr;
  // The launcher's name serves as both destination and interface. A failed call leaves r.message
  // null, which the decoder turns into nothing.
  Reply r = call(s, method(launcherName, launcherPath, launcherName, "GetAddress"), Deadline(launcherTimeout));
  const auto address = replies::string(r.message.get());
  if (!address || address->empty()) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* c = dbus_connection_open_private(address->c_str(), &error);
  // A connection opened by address must first introduce itself to the bus and get its unique name;
  // the bus refuses its other calls until then.
  if (c && !dbus_bus_register(c, &error)) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
  }
  dbus_error_free(&error);
  accessibilityBus.connection = prepared(c);
  return accessibilityBus.connection;
}

Message method(const char* destination, const char* path, const char* interface, const char* member) {
  return Message(dbus_message_new_method_call(destination, path, interface, member));
}

Message prepared(const char* destination, const char* path, const char* interface, const char* member,
                 std::initializer_list<Argument> arguments) {
  // The key is built in one buffer kept from call to call: a lookup that finds the call allocates
  // nothing.
  static std::string key;
  key.clear();
  // The terminators keep the parts apart: without them "ab" then "c" would give the same key as
  // "a" then "bc".
  for (const char* part : {destination, path, interface, member}) key.append(part).push_back('\0');
  for (const Argument& a : arguments) {
    key.push_back(static_cast<char>(a.type));
    if (a.text)
      key.append(a.text).push_back('\0');
    else
      key.append(reinterpret_cast<const char*>(&a.number), sizeof a.number);
  }
  auto found = preparedCalls.find(key);
  // The kept message itself is never sent; each copy starts without a serial and gets its own on
  // sending.
  if (found != preparedCalls.end()) return Message(dbus_message_copy(found->second.get()));
  Message m = method(destination, path, interface, member);
  if (!m) return m;
  DBusMessageIter args;
  dbus_message_iter_init_append(m.get(), &args);
  for (const Argument& a : arguments) {
    // libdbus wants the address of the value, which for a string is the address of the pointer.
    // Numbers are read as 32 bits, hence the limit to INT32 and UINT32.
    const bool ok = a.text ? dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &a.text)
                           : dbus_message_iter_append_basic(&args, a.type, &a.number);
    if (!ok) return Message();
  }
  if (preparedCalls.size() >= maxPrepared) preparedCalls.clear();
  Message copy(dbus_message_copy(m.get()));
  if (copy) preparedCalls.emplace(key, std::move(copy));
  return m;
}

Reply call(DBusConnection* connection, Message message, const Deadline& deadline) {
  Reply reply;
  if (!connection || !message) {
    reply.outcome = Outcome::gone;
    return reply;
  }
  // Answers that came after their caller gave up, and signals, would otherwise pile up unread;
  // earlier calls have already read them in, so this costs no system call.
  while (DBusMessage* stale = dbus_connection_pop_message(connection)) dbus_message_unref(stale);
  const int ms = deadline.remainingMs();
  // An expired request stops here: nothing is sent and waited() does not count it.
  if (ms == 0) {
    reply.outcome = Outcome::timedOut;
    return reply;
  }
  DBusError error;
  dbus_error_init(&error);
  ++waitedSoFar.calls;
  DBusMessage* answer = nullptr;
  if (timingWaits) {
    const auto sent = std::chrono::steady_clock::now();
    answer = sendAndWaitNow(connection, message.get(), ms, &error);
    waitedSoFar.nanoseconds += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - sent).count());
  } else {
    answer = sendAndWaitNow(connection, message.get(), ms, &error);
  }
  if (answer) {
    reply.outcome = Outcome::answered;
    reply.message.reset(answer);
  } else {
    reply.outcome = dbus_error_is_set(&error) ? outcomeOf(error.name) : Outcome::failed;
  }
  // Freed only now, because outcomeOf reads error.name.
  dbus_error_free(&error);
  return reply;
}

Reply getProperty(DBusConnection* connection, const char* destination, const char* path, const char* interface,
                  const char* property, const Deadline& deadline) {
  return call(connection,
              prepared(destination, path, DBUS_INTERFACE_PROPERTIES, "Get",
                       {{DBUS_TYPE_STRING, 0, interface}, {DBUS_TYPE_STRING, 0, property}}),
              deadline);
}

}  // namespace bus
