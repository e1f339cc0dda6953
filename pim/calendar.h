// The calendar application's store and its approved calendar, shared by its commands.
#pragma once

#include "platform/eventkit.h"
#include "platform/json.h"

namespace CalendarApp {

// The process's one event store, made on first use.
const eventkit::StoreRef& store();

// The approved calendar named by the "target" object, through the EventKit gate with the id key
// "calendarId".
eventkit::Calendar target(const Json& reference, bool writable = false);

}  // namespace CalendarApp
