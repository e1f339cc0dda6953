// Permission states and the system's permission prompt, shared by every simulated area that asks
// the user (speech, microphone, contacts, location, calendars and reminders).
//
// An area keeps its state in the world as a status name or raw integer, and describes its prompt
// as {"answer": value, "after": seconds}. The user answers `after` virtual seconds after the prompt
// is shown; without an answer the prompt stays open for good. The answer is kept in the world, so a
// later run sees the decision.
#pragma once

#include "platform/json.h"

#include <functional>
#include <optional>
#include <span>

namespace sim::permission {

// A permission state: one of `names` (index = raw status value) or the raw integer. Absent: not
// determined (0). Anything else counts as refused (`refused`).
int status(const Json* value, std::span<const char* const> names, int refused);

// What a prompt answers and after how many seconds; nothing when no answer is given (the prompt
// then stays unanswered).
struct PromptAnswer {
  Json answer;
  double after = 0;
};
std::optional<PromptAnswer> promptAnswer(const Json* prompt);

// Where the system delivers the answer: a thread of its own (completion handlers), or the main
// queue (delegate callbacks, which arrive while the main run loop runs).
enum class Delivery { background, mainQueue };

// Once `after` virtual seconds have passed: keeps `kept` at world[area][key], saves, then runs
// `answered`. Call with sim::lock() held or not.
void answerAfter(double after, const char* area, const char* key, Json kept, std::function<void()> answered,
                 Delivery delivery = Delivery::background);

}  // namespace sim::permission
