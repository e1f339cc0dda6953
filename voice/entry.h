// voice-helper's start-up: the command line chooses dictation mode or live mode.
#pragma once

#include <string>
#include <vector>

namespace voice {

// The switch that selects live mode.
inline constexpr const char* liveSwitch = "--live";

// Runs the helper for the arguments (program name first), reading standard input from `inputFd`.
// Never returns: every run ends the process.
[[noreturn]] void run(const std::vector<std::string>& arguments, int inputFd);

}  // namespace voice
