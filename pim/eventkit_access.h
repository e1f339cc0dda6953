// The gate of the calendar and reminders commands: full access to events or reminders, asked for
// only by the "access" commands, and the one approved calendar or reminder list a command may use.
#pragma once

#include "platform/eventkit.h"
#include "platform/json.h"

#include <string_view>

namespace EventKitAccess {

// True when the authorization status for the type is full access (3). Write-only counts as none.
bool authorized(eventkit::EntityType type);

// Throws "denied" unless full access is held for the type. Never prompts.
void require(eventkit::EntityType type);

// Makes sure full access is held, showing the system's prompt when the status is not determined,
// and waits for the user's answer as long as the prompt stays open. Throws "denied" when the
// status is settled otherwise or the user declines.
void request(eventkit::EntityType type, const eventkit::StoreRef& store);

// The approved calendar or list named in `reference` (the command's "target" object) under `idKey`
// with its "accountId". Checks, in this order: full access ("denied"), the identifier ("failed"),
// the lookup ("target"), "accountId" ("failed") and its account ("target"; a calendar of no
// account never matches), the kind of item it holds ("target"), and, when `writable`, whether it
// allows changes ("target").
eventkit::Calendar container(const Json& reference, std::string_view idKey, eventkit::EntityType type,
                             const eventkit::StoreRef& store, bool writable);

}  // namespace EventKitAccess
