// The reminders application's store and its approved list, shared by its commands.
#pragma once

#include "platform/eventkit.h"
#include "platform/json.h"

namespace RemindersApp {

// The process's one event store, made on first use.
const eventkit::StoreRef& store();

// The approved reminder list named by the "target" object, through the EventKit gate with the id
// key "listId".
eventkit::Calendar target(const Json& reference, bool writable = false);

}  // namespace RemindersApp
