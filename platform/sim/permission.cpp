/*
 * Turns world entries into permission states and schedules the user's answer to a prompt. status
 * reads the current state, and promptAnswer reads what will be answered and when. answerAfter
 * keeps that answer under the world lock before it runs `answered`, so a callback that reads the
 * state again finds the new one.
 */
#include "platform/sim/permission.h"

#include "platform/dispatch.h"
#include "platform/sim/world.h"

#include <string>

namespace sim::permission {

int status(const Json* value, std::span<const char* const> names, int refused) {
  if (value == nullptr) return 0;
  const int count = static_cast<int>(names.size());
  if (value->is_string()) {
    for (int i = 0; i < count; ++i)
      if (value->get_ref<const std::string&>() == names[i]) return i;
    return refused;
  }
  // With three names, raw 2 is returned as 2, while 3 and -1 give `refused`.
  if (auto raw = json::integral(*value); raw && *raw >= 0 && *raw < count) return static_cast<int>(*raw);
  return refused;
}

std::optional<PromptAnswer> promptAnswer(const Json* prompt) {
  const Json* answer = prompt ? member(*prompt, "answer") : nullptr;
  if (answer == nullptr) return std::nullopt;
  return PromptAnswer{*answer, seconds(member(*prompt, "after"), 0)};
}

void answerAfter(double after, const char* area, const char* key, Json kept, std::function<void()> answered,
                 Delivery delivery) {
  // `area` and `key` are captured as bare pointers, so their text must outlive the delay, as
  // string literals do.
  auto work = [area, key, kept = std::move(kept), answered = std::move(answered)] {
    {
      auto g = lock();
      if (Json& w = world(); w.is_object()) {
        Json& section = w[area];
        if (section.is_null()) section = Json::object();
        if (section.is_object()) {
          section[key] = kept;
          std::string pointer = "/";  // appended, not "/" + …: g++ 12 warns falsely of overlap there
          pointer.append(area).append("/").append(key);
          keep({pointer});
        }
      }
    }
    answered();
  };
  if (delivery == Delivery::mainQueue)
    dispatch::mainAsyncAfter(after, std::move(work));
  else
    scheduleBackground(clockNow() + after, std::move(work));
}

}  // namespace sim::permission
