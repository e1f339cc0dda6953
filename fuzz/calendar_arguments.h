// What the calendar argument targets share: an event store with calendars of each kind and a
// daily series, and one calendar command run on any bytes as its argument text, through the frame
// and the real handlers: one answer with one key, written on one line, and nothing saved unless
// the answer is the new event's identifier.
#pragma once

#include "fuzz/end_run.h"
#include "fuzz/json_fingerprint.h"
#include "pim/frame.h"
#include "platform/json.h"
#include "platform/sim/world.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline const Json& calendarWorld() {
  static const Json world = Json::parse(R"({
  "osVersion": "14.5.0", "timeZone": "America/Santiago",
  "eventkit": {
    "authorization": {"event": "fullAccess"},
    "sources": [{"id": "src", "title": "iCloud"}],
    "calendars": [
      {"id": "cal", "source": "src", "title": "Work", "entityTypes": 1, "writable": true},
      {"id": "ro", "source": "src", "title": "Holidays", "entityTypes": 1, "writable": false},
      {"id": "list", "source": "src", "title": "Inbox", "entityTypes": 2, "writable": true}
    ],
    "events": [
      {"id": "e", "calendar": "cal", "title": "Standup", "timeZone": "Europe/Berlin",
       "start": "2025-03-10T09:00:00", "end": "2025-03-10T09:15:00",
       "recurrence": {"frequency": "daily", "interval": 1}},
      {"id": "d", "calendar": "cal", "allDay": true, "start": "2025-09-06", "end": "2025-09-08"}
    ]
  }
})");
  return world;
}

// Returns the world to its state before a command, at the end of the run: a command that saved
// nothing left it as it was, but for its record, its counts and its cause, which are cleared; then
// it is kept rather than copied in again (checked by fingerprint, and by the clock that nothing
// moved). Copying and freeing it was the larger part of a run. What the command left is freed
// within its run: freed by the next run instead, it would leave every run that left more than the
// one before with more allocations than frees, which libFuzzer takes for a possible leak and answers
// by running the input again and then checking for leaks.
inline void restoreCalendarWorld() {
  static const std::uint64_t pristine = fingerprint(calendarWorld());
  {
    auto guard = sim::lock();
    clearRunTraces();
    if (sim::clockNow() == sim::clockStart() && fingerprint(sim::world()) == pristine) {
      sim::resetCounts();
      return;
    }
  }
  sim::reset(calendarWorld());
}

inline std::size_t savedEvents() {
  auto guard = sim::lock();
  return sim::world()["eventkit"]["events"].size();
}

// Runs "calendar <command>" ("events" or "create-event") with the bytes as its argument text.
inline void runCalendarCommand(std::string_view command, const std::uint8_t* data, std::size_t size) {
  [[maybe_unused]] static const bool placed = (sim::reset(calendarWorld()), true);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> line{"calendar", command};
  const Json answer = pim::run(line, [&] { return std::optional<std::string>(input); });
  if (!answer.is_object() || answer.size() != 1) std::abort();
  const bool saved = savedEvents() != calendarWorld()["eventkit"]["events"].size();
  if (command == "create-event" && saved != answer.contains("ok")) std::abort();
  if (command == "events" && saved) std::abort();
  if (auto it = answer.find("ok"); it != answer.end() && command == "events" && (!it->is_array() || it->size() > 101))
    std::abort();
  if (pim::answerLine(answer).find('\n') != std::string::npos) std::abort();
  restoreCalendarWorld();
}

}  // namespace fuzz
