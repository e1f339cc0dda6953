// The simulated Mac's world: one process-wide JSON document that every simulated operation reads
// and that the changes the real system would keep are written back to.
//
// The world comes from the file named by the environment variable SIM_WORLD, read on first use.
// Without one the world is empty and everything fails closed. When the world came from a file,
// every kept change is saved back to that file (written whole, then renamed into place), so a
// later request or a later process sees it.
//
// Each area of the simulation owns its own top-level keys (see docs/world-format.md) and reads
// them under `lock()`.
#pragma once

#include "platform/json.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

inline constexpr const char* worldVariable = "SIM_WORLD";

// Guards the world; held while reading or changing it. Recursive, so simulated operations may
// call one another.
std::unique_lock<std::recursive_mutex> lock();

// The world document. Call with `lock()` held.
Json& world();

// Replaces the world (unit tests: a fresh world per test). With a path, kept changes are saved
// there; without one they stay in memory. Resets the clock, the call counts and the main queue.
void reset(Json world, std::optional<std::string> path = std::nullopt);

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

// Saves the world to its file, if it has one. Call with `lock()` held, after a kept change.
void save();

// Appends an entry to the world's "record" (what the helper did), stamped with "time": the virtual
// time at which it happened, in seconds since 1970, and saves (unless `saved` is false: the entry
// is then saved with the next kept change).
void record(Json entry, bool saved = true);

// A member of an object, or nothing when the value is not an object or lacks the key.
const Json* member(const Json& object, std::string_view key);

// A non-negative finite number of seconds, else `fallback`.
double seconds(const Json* value, double fallback);

// Platform calls counted per operation, so tests and benchmarks can see how many requests an
// operation really made. The key is free text, by convention "<area>.<call>[:<target>]".
void count(std::string_view key, std::uint64_t times = 1);
std::uint64_t counted(std::string_view key);
void resetCounts();

// The virtual clock, seconds since 1970. Starts at the world's "clock" (a number or an ISO 8601
// text), else at 2026-01-01T00:00:00Z.
double clockNow();
// Where the clock started for the current world.
double clockStart();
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
