// What the Linux desktop knows of an application: its process, and the top-level windows its
// process made.
#pragma once

#include "platform/linux/x11.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace apps {

// The process's start time (clock ticks after boot, /proc/<pid>/stat); nothing when the process is
// gone or a zombie. It tells a relaunched application from an earlier one with the same pid. Read
// once while the process runs: a descriptor of the process tells when it has ended.
std::optional<std::uint64_t> startTime(std::int32_t pid);

// The executable of the process started at `start` (/proc/<pid>/exe), read once for the life of
// the process; nothing when the process is gone or another.
std::optional<std::string> executable(std::int32_t pid, std::uint64_t start);

struct Identity {
  // The application's identifier: the GTK application id of its windows, else their class name.
  std::optional<std::string> identifier;
  // The name users know it by: the class name of its windows (WM_CLASS), else the process's
  // command name.
  std::optional<std::string> name;
};

// Notes the identity of every process that has windows in the list. An application's windows say
// who it is once for the life of its process, so what a window list showed serves later questions
// about the same process without another walk over the windows.
void learn(const std::vector<xserver::Client>& clients);

// The identity of the process started at `start` (its startTime): as learnt for this instance of
// it, else read from the windows now.
Identity identity(std::int32_t pid, std::uint64_t start);

// What the last `learn` noted for the pid, without checking that it is still the same process: for
// a caller that has just called `learn` with the windows it describes. Null when nothing was noted;
// the note stays until the next `learn`.
const Identity* learnt(std::int32_t pid);

}  // namespace apps
