// Foundation and the C library: values of this process and of the system it runs on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace process {

// The parent process's id (the host app).
std::int32_t parentPid();

// Flushes standard output and ends the process with `status`, from any thread.
[[noreturn]] void exitProcess(int status);

// Runs `hook` when the process ends, by exitProcess or by returning from main, newest first and
// once: for a backend that keeps files to finish them (the simulated Mac's world and report).
// False when no more hooks can be taken (a few are).
bool atExit(void (*hook)());

// Seconds since the system started (NSProcessInfo systemUptime): a monotonic clock, for deadlines
// that must not move with the wall clock.
double systemUptime();

// True when the operating system's version is at least major.minor.patch.
bool osVersionAtLeast(int major, int minor, int patch);

// The user's home folder, or nothing when it cannot be told.
[[nodiscard]] std::optional<std::string> homeFolder();

}  // namespace process
