// desk-helper's process-wide values, set once at start.
#pragma once

#include <cstdint>

namespace desk {

// Longest element chain reported by `hit`.
inline constexpr int maxChain = 8;
// Longest accessibility text copied into a reply, in UTF-16 units.
inline constexpr int maxText = 4000;
// Most elements visited by one traversal of an application's tree.
inline constexpr int maxGuard = 2000;
// Longest request line, in bytes of UTF-8.
inline constexpr std::size_t maxRequestBytes = 4096;

// The host app's pid: the parent process. Set by `initialize`.
std::int32_t ownPid();

// Sets the process-wide values. Called once at start, after standard output is line-buffered.
void initialize();

}  // namespace desk
