// The system's activity tracing (os_activity): names what the process works on from now on, so the
// system's traces tell which request or command an action belongs to. The simulated Mac names it in
// every action it records.
#pragma once

#include <cstdint>
#include <string_view>

namespace activity {

// From now on the process works on desk-helper's request with this `id`.
void beginRequest(std::int64_t id);

// From now on the process works on the command `name`, as the host app gave it
// ("reminders create-reminder", "dictation").
void beginCommand(std::string_view name);

}  // namespace activity
