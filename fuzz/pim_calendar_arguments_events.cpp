// The "events" command's argument object as the host app writes it, on any bytes, through the
// frame and the real handler against an event store (fuzz/calendar_arguments.h): one answer with
// one key, at most the answer's limit of events, and nothing saved. Its seeds are those of
// fuzz/corpus/pim_calendar_arguments/, which "create-event" (pim_calendar_arguments_create) reads
// too.
#include "fuzz/calendar_arguments.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::runCalendarCommand("events", data, size);
  return 0;
}
