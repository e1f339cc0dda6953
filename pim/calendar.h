// The calendar application's store and its approved calendar, shared by its commands.
#pragma once

#include "platform/eventkit.h"
#include "platform/json.h"

#include <vector>

namespace CalendarApp {

// The process's one event store, made on first use.
const eventkit::StoreRef& store();

// The approved calendar named by the "target" object, through the EventKit gate with the id key
// "calendarId".
eventkit::Calendar target(const Json& reference, bool writable = false);

// The answer of "events" for the fetched events: the cancelled ones dropped, then the earliest 101
// by start (equal starts in the store's order), each as its event record.
Json eventRecords(const std::vector<eventkit::Event>& fetched);

}  // namespace CalendarApp
