// The "create-event" command's argument object as the host app writes it, on any bytes, through
// the frame and the real handler against an event store (fuzz/calendar_arguments.h): one answer
// with one key, and an event saved exactly when the answer is its identifier. Its seeds are those
// of fuzz/corpus/pim_calendar_arguments/, which "events" (pim_calendar_arguments_events) reads too.
#include "fuzz/calendar_arguments.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::runCalendarCommand("create-event", data, size);
  return 0;
}
