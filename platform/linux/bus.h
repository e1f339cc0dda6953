// D-Bus plumbing of the Linux desktop: the session bus, the accessibility bus, and method calls
// that end at their own deadline with a clean outcome, whatever the peer does.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace bus {

struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// The moment by which a request must have its answer. One platform request may make several
// calls; they share one deadline, so the request as a whole keeps to its time-out.
class Deadline {
 public:
  explicit Deadline(double seconds);
  // Milliseconds left, at least 1 while any time is left, 0 once the deadline has passed.
  int remainingMs() const;

 private:
  std::chrono::steady_clock::time_point at_;
};

// How a call ended.
enum class Outcome {
  answered,     // a method return
  timedOut,     // no answer before the deadline
  gone,         // the peer, its object or the connection is gone
  unsupported,  // the object has no such interface, method or property
  failed,       // any other error reply, or a reply of the wrong shape
};

struct Reply {
  Outcome outcome = Outcome::failed;
  Message message;  // set when answered
};

// How many calls have been made and, while the waits are timed, how long they have waited on
// libdbus: sending each call, the peer's answer and reading it. A benchmark tells the backend's own
// work from the round trips with it.
struct Waited {
  std::uint64_t calls = 0;
  std::uint64_t nanoseconds = 0;
};
const Waited& waited();
// Times the waits from now on, or no longer; off unless a benchmark turns it on.
void timeWaits(bool on);

// What sends a call and waits for its answer (libdbus's dbus_connection_send_with_reply_and_block).
// A benchmark of the backend's own work replaces it with one that answers from recorded replies.
using SendAndWait = DBusMessage* (*)(DBusConnection* connection, DBusMessage* message, int timeoutMs, DBusError* error);
void setSendAndWait(SendAndWait sendAndWait);

// The session bus, connected on first use and again after a disconnection; null when there is none.
DBusConnection* session();

// The accessibility bus whose address the session bus's org.a11y.Bus hands out; null when it
// cannot be reached.
DBusConnection* accessibility();

// A method call message; arguments are appended by the caller.
Message method(const char* destination, const char* path, const char* interface, const char* member);

// One argument of a call made by `prepared`: a number of the type (INT32 or UINT32), or a string.
struct Argument {
  int type;
  std::uint32_t number = 0;
  const char* text = nullptr;
};

// A method call with these arguments, copied from the same call built before when there was one.
// libdbus takes several microseconds to build a call (each header field and each argument walks
// the header again), a copy a tenth of a microsecond; the calls of a request recur in the next
// request over the same application. Only for calls whose arguments are no secret: the copies are
// kept for the life of the process.
Message prepared(const char* destination, const char* path, const char* interface, const char* member,
                 std::initializer_list<Argument> arguments = {});

// Sends the call and waits for its answer until the deadline.
Reply call(DBusConnection* connection, Message message, const Deadline& deadline);

// Properties.Get of one property; the answer's variant is read with the replies::variant… decoders.
Reply getProperty(DBusConnection* connection, const char* destination, const char* path, const char* interface,
                  const char* property, const Deadline& deadline);

}  // namespace bus
