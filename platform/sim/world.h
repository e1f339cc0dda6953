// The simulated Mac's world: one process-wide JSON document that every simulated operation reads
// and that the changes the real system would keep are written back to.
//
// The world comes from the file named by the environment variable SIM_WORLD, read on first use,
// with its journal (world_journal.h). Without one the world is empty and everything fails closed.
// When the world came from a file, every kept change and every recorded action is appended to the
// journal beside it, one line each, so a later request or a later process sees it and a killed
// helper loses nothing recorded before the kill; at exit the journal is folded into the file.
//
// Each area of the simulation owns its own top-level keys (see docs/world-format.md) and reads
// them under `lock()`.
#pragma once

#include "platform/json.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

inline constexpr const char* worldVariable = "SIM_WORLD";
// Names a file the simulation writes when the helper ends: its call counts, its request trace and
// the virtual clock (docs/testing-with-the-simulated-mac.md, "After the run").
inline constexpr const char* reportVariable = "SIM_REPORT";

// Guards the world; held while reading or changing it. Recursive, so simulated operations may
// call one another.
std::unique_lock<std::recursive_mutex> lock();

// The world document. Call with `lock()` held.
Json& world();

namespace detail {
// Loads the world on first use, as `lock()` does, without taking the lock once it is loaded: for
// what needs only the world to have been read (the clock), not the world itself.
void ensureLoaded();
}  // namespace detail

// Replaces the world (unit tests: a fresh world per test). With a path, the world is written there
// and kept changes go to its journal; without one they stay in memory. Resets the clock, the call
// counts and the main queue.
void reset(Json world, std::optional<std::string> path = std::nullopt);

// Registers `forget`, which every reset() calls with the world's lock held once the new world is
// in place: for an area that keeps what it built from one world beyond that world (by its
// generation), none of which a later world takes up, so that it goes with the world.
void onReset(void (*forget)());

// Reads the world file again when something else has changed it since it was last read or
// written, as the real system's state changes under a running helper. Called at each turn of the
// main run loop.
void refresh();

// Goes up whenever the world is replaced or read again; areas that keep a typed copy of their part
// of the world compare it to know when to rebuild.
std::uint64_t generation();

// Tells the areas that the world changed in memory (a scripted change while a helper runs), so
// those that keep a typed copy rebuild it. Call with `lock()` held.
void changed();
// The world file's path, when the world came from a file.
std::optional<std::string> worldFile();

// The home folder of the Messages store the world describes in JSON (its "messagesStore" key)
// instead of naming a home, built by the simulated Messages: it registers the builder where it is
// linked, so programs without it never have one. Nothing without a builder or a description.
using DescribedStoreHome = std::optional<std::string> (*)();
void setDescribedStoreHome(DescribedStoreHome builder);
std::optional<std::string> describedStoreHome();

// Keeps a change the real system would keep: the values now at the JSON pointers `kept` go to the
// journal ("/frontmost", "/eventkit"; a value taken away is kept as gone). Call with `lock()` held, after
// the change. The pointers are the simulation's own, never built from outside input.
void keep(std::initializer_list<std::string_view> kept);

// Writes the whole world to its file, if it has one, folding the journal in. Call with `lock()`
// held. Costs a write of the whole world: `keep` is the way to keep one change.
void save();

// Appends an entry to the world's "record" (what the helper did), stamped with "time": the virtual
// time at which it happened, in seconds since 1970, and journals it with the values at `kept`
// (changes made together with the action), in one line.
void record(Json entry, std::initializer_list<std::string_view> kept = {});

// Forgets the world's "record" (what was done so far), keeping the rest of the world and what the
// areas built from it: runs over one world in memory then start alike without rebuilding it.
void clearRecord();

// A member of an object, or nothing when the value is not an object or lacks the key.
const Json* member(const Json& object, std::string_view key);

// A non-negative finite number of seconds, else `fallback`.
double seconds(const Json* value, double fallback);

// Platform calls counted per operation, so tests and benchmarks can see how many requests an
// operation really made. The key is free text, by convention "<area>.<call>[:<target>]".
void count(std::string_view key, std::uint64_t times = 1);
std::uint64_t counted(std::string_view key);
// The place of one count, for a caller that moves the same count again and again (a request per
// element read): it looks the key up once, then moves the count without building or comparing the
// key. A slot holds until the counts are forgotten; the caller guards its own slots.
struct CountSlot {
  std::uint64_t epoch = 0;  // the counts it was found in
  std::uint64_t* value = nullptr;
};
// Moves the count the slot holds; false, counting nothing, when it holds none that is still valid:
// count with the key then.
bool count(CountSlot& slot, std::uint64_t times = 1);
// Moves the counts both slots hold by one each, at once; false, counting nothing, unless both
// hold one that is still valid.
bool count(CountSlot& first, CountSlot& second);
// Counts `key` as count(key, times) does, and keeps its place in the slot.
void count(CountSlot& slot, std::string_view key, std::uint64_t times = 1);
// Forgets the counts and the trace.
void resetCounts();
// Every count so far, as an object from key to number.
Json countsObject();

// Appends a request to the run's trace, in the order requests reach other applications
// ("<pid>:<element>:<attribute>"); kept only when SIM_REPORT asks for a report.
void trace(std::string_view entry);
// True when the run's trace is kept.
bool tracing();

// What the actions recorded from now on are done for, added to each `record` entry:
// "request": id (desk-helper's request) or "command": name (pim-helper's and voice-helper's);
// clearCause adds neither.
void setRequestCause(std::int64_t id);
void setCommandCause(std::string_view name);
void clearCause();

// Fault injection: the world's "faults" fail chosen calls of any platform operation, by their
// order (the n-th call of it, and as many after it as the rule says). Every simulated operation
// asks before doing its work, with its name "<area>.<operation>" (each area's page lists them),
// what it is made on when the area names that (an attribute, an action; else empty) and the code
// it fails with by default; the answer is the code to fail with now, or nothing. Each injected
// fault is recorded as {"event": "fault", "call", "target", "nth", "code"}.
std::optional<int> fault(std::string_view call, int defaultCode, std::string_view target = {});
// The default code of a call whose failure is an absent or empty answer rather than a code.
inline constexpr int noCode = 0;

// The virtual clock, seconds since 1970. Starts at the world's "clock" (a number or an ISO 8601
// text), else at 2026-01-01T00:00:00Z.
double clockNow();
// Where the clock started for the current world.
double clockStart();
// How far the clock has moved since it started: clockNow() - clockStart(), both read at once.
double clockElapsed();
// The world's "uptime" (seconds since the system started, when the clock started; 0 unless a
// non-negative number), read once per world generation; the lock is taken only to read it.
double uptimeAtClockStart();
// Moves the clock forward (never back) and runs what falls due on the simulated background.
void clockAdvanceTo(double t);

}  // namespace sim

#include <functional>

namespace sim {

// Runs `work` on a thread of its own once the virtual clock reaches `at` (an answer that arrives
// from elsewhere: a permission prompt the user answers, a recognition result). The clock moves
// when a wait of dispatch.h has nothing else to do first; the thread is joined before the clock
// moves on, so answers arrive in a deterministic order.
void scheduleBackground(double at, std::function<void()> work);

// True on a thread running one of those answers.
bool onAnswerThread();

}  // namespace sim
